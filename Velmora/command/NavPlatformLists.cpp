// The classify dialog's platform lists and the classification its OK applies.
#include "Velmora/command/NavPlatformLists.h"

#include <algorithm>
#include <set>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/simclient/ContactTrack.h"

// Sorts the database's entities into category lists once, at construction, then turns a list into
// labelled, sorted rows on request. A row index from InitialItem refers to the same Items result
// it was given. ApplyClassification works apart from the lists, writing a finished choice onto the
// contact. Entity pointers are stored as the database returned them, so they must stay valid while
// the lists are used.
NavPlatformLists::NavPlatformLists(const GameDatabase* database) : m_database(database)
{
    if (!database)
        return;
    for (int32_t i = 0; i < database->GetEntityCount(); ++i) {
        const EntityRecord* entity = database->GetEntityRecordAt(i);
        const ObjectRecord* object = entity ? database->GetObjectRecord(entity->objectIndex) : nullptr;
        if (!object)
            continue;
        int32_t category = -1;
        // Objects matching no branch, including category 3 or 4 with type 3, keep -1 and are left
        // out of kAll as well.
        if (object->category == 1)
            category = kSubsurface;
        else if (object->category == 2)
            category = kSurface;
        else if ((object->category == 3 || object->category == 4) && object->type != 3)
            category = kAir;
        if (category < 0)
            continue;
        m_lists[category].push_back(entity);
        m_lists[kAll].push_back(entity);
    }
}

const std::vector<const EntityRecord*>& NavPlatformLists::List(int32_t category) const
{
    // Out-of-range categories land on the nearest end, so 99 reads index kCategories - 1.
    return m_lists[std::clamp(category, 0, kCategories - 1)];
}

std::vector<NavPlatformLists::Item> NavPlatformLists::Items(int32_t category) const
{
    std::vector<Item> items;
    if (!m_database)
        return items;
    std::set<std::string> seen;
    for (const EntityRecord* entity : List(category)) {
        const ClassRecord* cls = m_database->GetClassRecord(entity->classLink);
        const CountryRecord* country = cls ? m_database->GetCountryRecord(cls->countryLink) : nullptr;
        if (!country)
            continue;
        std::string text = RecordText(cls->name, sizeof cls->name) + "  (" + RecordText(country->name, sizeof country->name) + ")";
        // Entities sharing a label collapse to the first in database order; insert copies the
        // text, so moving it afterwards is fine.
        if (seen.insert(text).second)
            items.push_back({std::move(text), entity});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.text < b.text; });
    return items;
}

int32_t NavPlatformLists::CategoryOfType(int32_t platformType)
{
    switch (platformType) {
    case 1: case 7: case 8: case 13: return kSubsurface;
    case 2: case 12: return kSurface;
    case 3: case 4: case 9: case 14: return kAir;
    default: return kAll;
    }
}

// Picks the row to preselect: an existing classification takes precedence over StationFlags, which
// is compared with class links. Falls back to 0, even for an empty list.
size_t NavPlatformLists::InitialItem(const std::vector<Item>& items, ContactTrack& contact)
{
    if (contact.classifiedEntity) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].record == contact.classifiedEntity)
                return i;
    } else if (contact.StationFlags() > -1) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].record->classLink == contact.StationFlags())
                return i;
        // An unmatched value is reset to -1, so later calls skip this search.
        contact.SetStationFlags(-1);
    }
    return 0;
}

void ApplyClassification(ContactTrack& contact, const ClassifyChoice& choice, const GameDatabase* database)
{
    contact.SetConfidence(choice.confidence);
    if (choice.alliance != contact.alliance) {
        contact.alliance = choice.alliance;
        contact.UpdateSymbol();
    }
    // A null platform leaves the contact's entity and object types untouched, while confidence and
    // alliance still apply.
    if (choice.platform) {
        contact.SetEntityType(choice.platform);
        contact.SetObjectType(database ? database->GetObjectRecord(choice.platform->objectIndex) : nullptr);
    }
}
