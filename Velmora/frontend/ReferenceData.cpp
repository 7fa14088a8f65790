// The reference categories and the filing rule of game entities.
#include "Velmora/frontend/ReferenceData.h"

#include <cctype>
#include <cstring>

#include "Velmora/db/GameDatabase.h"

// Turns a game entity into a signed category number and a category into the name of a contents
// file. GetReferenceCategory collects the entity's class, object and country records and hands
// their plain values to ReferenceCategoryOf, which holds the rule itself. ReferenceContentsFile
// then looks the number up in the table below and, for a positive number without a row, builds a
// name from the country record. Category 0 has no row and no country lookup, so it ends as an
// empty file name.
const ReferenceCategoryFile kReferenceCategoryFiles[kReferenceCategoryCount] = {
    {-7, "CM_TOC.txt"},      {-6, "Surf_to_Air_TOC.txt"}, {-5, "Strike_TOC.txt"},   {-4, "Anti_Surf_TOC.txt"}, {-3, "AAM_TOC.txt"},
    {-2, "Mines_TOC.txt"},   {-1, "Torpedo_TOC.txt"},     {9, "ARG_TOC.txt"},       {12, "AUS_TOC.txt"},       {27, "BRZ_TOC.txt"},
    {42, "China_TOC.txt"},   {65, "France_TOC.txt"},      {49, "GER_TOC.txt"},      {92, "India_TOC.txt"},     {95, "Iran_TOC.txt"},
    {100, "Japan_TOC.txt"},  {122, "Libya_TOC.txt"},      {141, "Malaysia_TOC.txt"}, {161, "PAK_TOC.txt"},     {230, "CIVILIAN_TOC.txt"},
    {173, "Russia_TOC.TXT"}, {208, "Taiwan_TOC.txt"},     {67, "UK_TOC.txt"},       {212, "USA_TOC.txt"},
};

int16_t ReferenceCategoryOf(int32_t entityRecord, int32_t classType, uint32_t objectFlags, int32_t countryRecord)
{
    // Record numbers are tested before the class type, so these entities keep their category
    // whatever their class says: entity 1412 with class type 7 gives -7, not -2.
    switch (entityRecord) {
    case 1341:
    case 1536: return -4;
    case 1351:
    case 1586: return -2;
    case 1412:
    case 1414:
    case 1585: return -7;
    case 1499:
    case 1537: return -1;
    default: break;
    }
    switch (classType) {
    case 7: return -2;
    case 8: return -1;
    case 9:
        // Bit 0x02 wins over 0x04: an anti-ship missile that can also strike is filed as anti-ship.
        if (objectFlags & 0x01)
            return -3;
        if (objectFlags & 0x02)
            return -4;
        if (objectFlags & 0x04)
            return -5;
        if (objectFlags & 0x08)
            return -6;
        return 0;
    case 11:
    case 14: return 0;
    default: return static_cast<int16_t>(countryRecord);
    }
}

int16_t GetReferenceCategory(const GameDatabase& database, const EntityRecord* entity)
{
    if (!entity)
        return 0;
    const ClassRecord* cls = database.GetClassRecord(entity->classLink);
    const ObjectRecord* object = database.GetObjectRecord(entity->objectIndex);
    const CountryRecord* country = cls ? database.GetCountryRecord(cls->countryLink) : nullptr;
    // A missing class passes type -1 and country 0, which reach the default case and give 0,
    // unless the record number is one of the listed ones.
    return ReferenceCategoryOf(entity->recordNumber, cls ? cls->platformType : -1, object ? object->objectFlags : 0u,
                               country ? country->recordNumber : 0);
}

const EntityRecord& ReferenceEntityOf(const GameDatabase& database, const EntityRecord& entity)
{
    for (int32_t i = 0; i < database.GetEntityCount(); ++i)
        if (const EntityRecord* e = database.GetEntityRecordAt(i); e && e->classLink == entity.classLink)
            return *e;
    // Reached when no record of the database shares the class link. The result then refers to the
    // caller's own argument, so a temporary must not be passed and the reference kept.
    return entity;
}

std::string CountryContentsFile(const char* abbreviation, const char* name)
{
    std::string stem;
    // The name stands in only for a null or empty abbreviation. One made of punctuation alone
    // still counts as given and leads to an empty result, while "U.K." becomes "UK_TOC.txt".
    for (const char* p = abbreviation && *abbreviation ? abbreviation : name; p && *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            stem += *p;
    return stem.empty() ? std::string() : stem + "_TOC.txt";
}

std::string ReferenceContentsFile(int16_t category, const GameDatabase* database)
{
    for (const ReferenceCategoryFile& row : kReferenceCategoryFiles)
        if (row.category == category)
            return row.file;
    if (category <= 0 || !database)
        return {};
    const int32_t index = database->FindCountryIndex(category);
    const CountryRecord* country = index >= 0 ? database->GetCountryRecord(static_cast<int16_t>(index)) : nullptr;
    if (!country)
        return {};
    // The record's text fields are read with a bound, since a value that fills its array need not
    // end in a NUL.
    const std::string abbreviation(country->abbreviation, strnlen(country->abbreviation, sizeof country->abbreviation));
    const std::string name(country->name, strnlen(country->name, sizeof country->name));
    return CountryContentsFile(abbreviation.c_str(), name.c_str());
}
