// The platforms of the game database a contact can be classified as, by category, and what the
// classify dialog's choice writes into the contact.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ContactTrack;
class GameDatabase;
struct EntityRecord;

class NavPlatformLists {
public:
    enum : int32_t { kSubsurface = 0, kSurface = 1, kAir = 2, kAll = 3, kCategories = 4 };

    // Every Entity record whose Object record is of a listed kind, in database order.
    explicit NavPlatformLists(const GameDatabase* database);

    const std::vector<const EntityRecord*>& List(int32_t category) const;

    // The dialog's list of a category: "Class  (Country)" once per class and country (the first
    // record in database order stands for it), sorted by text.
    struct Item {
        std::string text;
        const EntityRecord* record = nullptr;
    };
    std::vector<Item> Items(int32_t category) const;

    // The category the dialog opens on for a contact's platform type.
    static int32_t CategoryOfType(int32_t platformType);
    // The item the dialog opens on: the contact's classified record; else the first of the class
    // its stations named (forgotten when the list has none of it); else the first item.
    static size_t InitialItem(const std::vector<Item>& items, ContactTrack& contact);

private:
    const GameDatabase* m_database = nullptr;
    std::vector<const EntityRecord*> m_lists[kCategories];
};

// What the dialog's OK writes: confidence 0-2, alliance 0-3 and the platform chosen, if any.
struct ClassifyChoice {
    int32_t confidence = 0;
    int32_t alliance = 3;
    const EntityRecord* platform = nullptr;
};
void ApplyClassification(ContactTrack& contact, const ClassifyChoice& choice, const GameDatabase* database);
