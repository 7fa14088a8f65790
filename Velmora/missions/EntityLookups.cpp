// Lookups from Entity record numbers, display names, name lookups and list fillers.
#include "Velmora/missions/EntityLookups.h"

#include <cstring>

#include "platform/Paths.h"
#include "Velmora/missions/MissionText.h"

namespace {

// The width comes from sizeof at the calls, so the field has to be the record's own array; sizeof
// a pointer would cut the text short.
std::string Text(const char* field, size_t width)
{
    return RecordText(field, width);
}

// Takes a record number, not a position in the entity list, which is what GetEntityRecordAt
// expects. The result can be null, and the callers here check it.
const EntityRecord* Entity(const GameDatabase& db, int32_t entityRecord)
{
    return db.FindEntityRecord(entityRecord);
}

// Null becomes an empty text, so the names given to FindEntityByNames may be missing. Only blanks
// and tabs at the end go.
std::string TrimRight(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}


} // namespace

// Goes from the record number to the entity and over its class link to the class. Null means that
// either step failed, so callers need one check.
const ClassRecord* GetEntityClassRecord(const GameDatabase& db, int32_t entityRecord)
{
    const EntityRecord* e = Entity(db, entityRecord);
    return e ? db.GetClassRecord(e->classLink) : nullptr;
}

const ObjectRecord* GetEntityObjectRecord(const GameDatabase& db, int32_t entityRecord)
{
    const EntityRecord* e = Entity(db, entityRecord);
    return e ? db.GetObjectRecord(e->objectIndex) : nullptr;
}

// The pointer is the record's own name and not a copy, so it is good only as long as the record.
const char* GetEntityObjectTagName(const GameDatabase& db, int32_t entityRecord)
{
    const ObjectRecord* o = GetEntityObjectRecord(db, entityRecord);
    return o ? o->name : nullptr;
}

// Needs three links to hold: entity, class and country. A break at any of them gives null.
const char* GetEntityCountryName(const GameDatabase& db, int32_t entityRecord)
{
    if (entityRecord < -1)
        return nullptr;
    const ClassRecord* c = GetEntityClassRecord(db, entityRecord);
    const CountryRecord* country = c ? db.GetCountryRecord(c->countryLink) : nullptr;
    return country ? country->name : nullptr;
}

// The result is an index for GetCountryRecord, not the record number that FindCountryRecordByName
// returns.
int32_t GetEntityCountryIndex(const GameDatabase& db, int32_t entityRecord)
{
    const ClassRecord* c = GetEntityClassRecord(db, entityRecord);
    return c ? c->countryLink : -1;
}

// The two misses differ: numbers below -1 give 0, other numbers without an entity give -1.
int32_t GetEntityClassIndex(const GameDatabase& db, int32_t entityRecord)
{
    if (entityRecord < -1)
        return 0;
    const EntityRecord* e = Entity(db, entityRecord);
    return e ? e->classLink : -1;
}

const char* GetEntityClassDesignation(const GameDatabase& db, int32_t entityRecord)
{
    const ClassRecord* c = GetEntityClassRecord(db, entityRecord);
    return c ? c->designation : nullptr;
}

int32_t GetEntityDefaultPoints(const GameDatabase& db, int32_t entityRecord)
{
    const ObjectRecord* o = GetEntityObjectRecord(db, entityRecord);
    return o ? o->significance : -1;
}

std::string FormatClassTitle(const ClassRecord& cls)
{
    const std::string name = Text(cls.name, sizeof cls.name);
    std::string designation = Text(cls.designation, sizeof cls.designation);
    // A designation ends in the hyphen a ship's hull number follows ("FF-" of "Lenna FF-15"); a
    // class has no hull number.
    if (!designation.empty() && designation.back() == '-')
        designation.pop_back();
    return designation.empty() ? name : name + " " + designation;
}

// A hull number is joined to the designation without a blank, as the designation brings its own
// hyphen: "Lenna", "FF-" and 15 give "Lenna FF-15". Without a hull number, a designation that is
// empty or starts with a blank is left out. FindEntityByNames compares mission texts with this
// result, so a change of format also changes which ships are found.
std::string FormatClassName(const EntityRecord& entity, const ClassRecord* cls)
{
    const std::string name = Text(entity.name, sizeof entity.name);
    const std::string designation = cls ? Text(cls->designation, sizeof cls->designation) : std::string();
    if (entity.hullNumber > 0)
        return name + " " + designation + std::to_string(entity.hullNumber);
    if (!designation.empty() && designation[0] != ' ')
        return name + " " + designation;
    return name;
}

// The text lives in a static buffer that the next call overwrites, so copy it before asking for
// another entity and do not call this from several threads at once. A missing class gives an empty
// text, never null.
const char* GetEntityClassText(const GameDatabase& db, int32_t entityRecord)
{
    static std::string buffer;
    const ClassRecord* c = GetEntityClassRecord(db, entityRecord);
    buffer = c ? FormatClassTitle(*c) : std::string();
    return buffer.c_str();
}

// Has the same limits as GetEntityClassText but its own buffer, so one result of each can be held
// together.
const char* GetEntityDisplayName(const GameDatabase& db, int32_t entityRecord)
{
    static std::string buffer;
    const EntityRecord* e = Entity(db, entityRecord);
    buffer = e ? FormatClassName(*e, db.GetClassRecord(e->classLink)) : std::string();
    return buffer.c_str();
}

// Picks the role with the lowest priority number among the first four, where 0 means the role does
// not apply. Priorities 0, 3, 1, 3 give role 2. On a tie the lower role stays, because the
// comparison is strict. The result is 9 when the object is missing or no role has a priority from
// 1 to 125.
int32_t GetEntityDefaultRole(const GameDatabase& db, int32_t entityRecord)
{
    const ObjectRecord* o = GetEntityObjectRecord(db, entityRecord);
    if (!o)
        return 9;
    int32_t best = 9;
    int bestPriority = 126;
    for (int32_t role = 0; role < 4; ++role) {
        const int p = o->roles[role];
        if (p != 0 && p < bestPriority) {
            best = role;
            bestPriority = p;
        }
    }
    return best;
}

bool EntityHasWeaponForRole(const GameDatabase& db, int32_t entityRecord, int32_t role)
{
    const ObjectRecord* o = GetEntityObjectRecord(db, entityRecord);
    // The role indexes the roles array of each weapon, so its range has to be checked before the
    // loops.
    if (!o || role < 0 || role >= kObjectRoleCount)
        return false;
    for (int16_t launcherIndex : o->launchers) {
        const LauncherRecord* l = db.GetLauncherRecord(launcherIndex);
        if (!l)
            continue;
        for (int16_t weaponIndex : l->weaponEntities) {
            // The launcher lists entities, not objects, hence the lookup through the entity.
            // Category 11 never counts, whatever its roles say.
            const ObjectRecord* weapon = db.GetObjectRecordOfEntity(weaponIndex);
            if (weapon && weapon->category != 11 && weapon->roles[role] != 0)
                return true;
        }
    }
    return false;
}

// Compares exactly, including case, unlike the country and class lookups below. The first match
// wins, and 0 means none.
int32_t FindEntityByTagName(const GameDatabase& db, const char* tagName)
{
    if (!tagName)
        return 0;
    for (int32_t i = 0; i < db.GetEntityCount(); ++i) {
        const EntityRecord* e = db.GetEntityRecordAt(i);
        if (Text(e->tagName, sizeof e->tagName) == tagName)
            return e->recordNumber;
    }
    return 0;
}

// Returns the record number and not the index i, ignoring case; -1 means no match or a null name.
int32_t FindCountryRecordByName(const GameDatabase& db, const char* name)
{
    for (int32_t i = 0; name && i < db.GetCountryCount(); ++i) {
        const CountryRecord* c = db.GetCountryRecord(static_cast<int16_t>(i));
        if (platform::EqualsNoCase(Text(c->name, sizeof c->name), name))
            return c->recordNumber;
    }
    return -1;
}

// Class names can repeat between countries, and this takes the first; FindEntityByNames also
// checks the country.
int32_t FindClassRecordByName(const GameDatabase& db, const char* name)
{
    for (int32_t i = 0; name && i < db.GetClassCount(); ++i) {
        const ClassRecord* c = db.GetClassRecord(static_cast<int16_t>(i));
        if (platform::EqualsNoCase(Text(c->name, sizeof c->name), name))
            return c->recordNumber;
    }
    return -1;
}

// Narrows by country, then class, then ship. A class whose name fits but holds no matching ship
// does not end the search, so later classes of the same name still get their turn. Returns 0 when
// nothing fits.
int32_t FindEntityByNames(const GameDatabase& db, const char* country, const char* className, const char* ship,
                          const char* headerName)
{
    std::string countryName = TrimRight(country);
    // Old missions wrote one text for "neutral" that the game writes another way.
    if (countryName == MissionTextOf(585) && *MissionTextOf(585))
        countryName = MissionTextOf(513);
    const std::string classText = TrimRight(className);
    const std::string shipText = TrimRight(ship);
    const std::string header = headerName ? headerName : "";
    // The class text may carry a designation after the name, as FormatClassTitle writes it, so the
    // text without its last word is tried too: "Lenna FF" also finds "Lenna". Without a blank both
    // texts are the same.
    std::string classShort = classText;
    const size_t blank = classShort.find_last_of(' ');
    if (blank != std::string::npos)
        classShort.resize(blank);
    for (int32_t ci = 0; ci < db.GetCountryCount(); ++ci) {
        const CountryRecord* c = db.GetCountryRecord(static_cast<int16_t>(ci));
        if (!platform::EqualsNoCase(Text(c->name, sizeof c->name), countryName))
            continue;
        for (int32_t k = 0; k < db.GetClassCount(); ++k) {
            const ClassRecord* cls = db.GetClassRecord(static_cast<int16_t>(k));
            const std::string name = Text(cls->name, sizeof cls->name);
            // Class links hold country indices, so the comparison is with ci and not with a record
            // number. Case matters here, unlike for the country.
            if (cls->countryLink != ci || (name != classText && name != classShort))
                continue;
            for (int32_t e = 0; e < db.GetEntityCount(); ++e) {
                const EntityRecord* entity = db.GetEntityRecordAt(e);
                if (entity->classLink != k)
                    continue;
                // Either the full display name or the tag name is enough. An empty header is left
                // out, or it would match entities with an empty tag.
                if (FormatClassName(*entity, cls) == shipText ||
                    (!header.empty() && Text(entity->tagName, sizeof entity->tagName) == header))
                    return entity->recordNumber;
            }
        }
    }
    return 0;
}

// Each item carries the country index, and the extra entry carries -1. Sorting happens only with
// that entry; otherwise the database order stays. The other two lists are just emptied.
void FillCountryList(const GameDatabase& db, ListItemSink& list, ListItemSink* second, ListItemSink* third, bool withAny)
{
    list.Clear();
    for (int32_t i = 0; i < db.GetCountryCount(); ++i) {
        const CountryRecord* c = db.GetCountryRecord(static_cast<int16_t>(i));
        list.AddItem(Text(c->name, sizeof c->name), i);
    }
    if (withAny) {
        list.AddItem(MissionTextOf(1228), -1);
        list.SortByText();
    }
    if (second)
        second->Clear();
    if (third)
        third->Clear();
}

void FillClassList(const GameDatabase& db, ListItemSink& list, int32_t countryIndex, int32_t platformType, bool withAny)
{
    list.Clear();
    for (int32_t i = 0; i < db.GetClassCount(); ++i) {
        const ClassRecord* c = db.GetClassRecord(static_cast<int16_t>(i));
        if (c->countryLink != countryIndex)
            continue;
        const int32_t t = c->platformType;
        // Type 0 lets every class through. Type 2 also takes 12 and type 3 also takes 4, but not
        // the other way round: asking for 4 gives only 4.
        if (platformType == 0 || t == platformType || (platformType == 2 && t == 12) || (platformType == 3 && t == 4))
            list.AddItem(FormatClassTitle(*c), i);
    }
    if (withAny) {
        list.AddItem(MissionTextOf(1228), -1);
        list.SortByText();
    }
}

// The selected value must be a class index as FillClassList stores it, while the items added here
// carry entity record numbers. With nothing selected the list stays empty, even when withAny is
// set.
void FillEntityListForClass(const GameDatabase& db, const ListItemSink& classList, ListItemSink& entityList, bool withAny)
{
    entityList.Clear();
    int32_t classIndex = -1;
    if (!classList.GetSelectedValue(classIndex))
        return;
    const ClassRecord* cls = db.GetClassRecord(static_cast<int16_t>(classIndex));
    for (int32_t i = 0; i < db.GetEntityCount(); ++i) {
        const EntityRecord* e = db.GetEntityRecordAt(i);
        if (e->classLink == classIndex)
            entityList.AddItem(FormatClassName(*e, cls), e->recordNumber);
    }
    if (withAny) {
        entityList.AddItem(MissionTextOf(1228), -1);
        entityList.SortByText();
    }
}

// Matches the type exactly, without the pairs that FillClassList accepts. Entities without a class
// record are skipped, and the items show the bare name with no designation or hull number.
void FillEntityListByClassType(const GameDatabase& db, ListItemSink& list, int32_t platformType)
{
    list.Clear();
    for (int32_t i = 0; i < db.GetEntityCount(); ++i) {
        const EntityRecord* e = db.GetEntityRecordAt(i);
        const ClassRecord* c = db.GetClassRecord(e->classLink);
        if (c && c->platformType == platformType)
            list.AddItem(Text(e->name, sizeof e->name), e->recordNumber);
    }
}
