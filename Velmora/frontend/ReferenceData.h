// The reference book's categories: the contents file of each, and the category a game entity's
// entry is filed under (a country's record number, or a negative weapon class).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class GameDatabase;
struct EntityRecord;

struct ReferenceCategoryFile {
    int16_t category;
    const char* file;
};
constexpr size_t kReferenceCategoryCount = 24;
// In the order they are searched.
extern const ReferenceCategoryFile kReferenceCategoryFiles[kReferenceCategoryCount];

// The rule on plain values: the entity's record number, its class's type, its object's flags and
// its class's country record number.
int16_t ReferenceCategoryOf(int32_t entityRecord, int32_t classType, uint32_t objectFlags, int32_t countryRecord);
// Null entity: 0.
int16_t GetReferenceCategory(const GameDatabase& database, const EntityRecord* entity);
// The book files each class once, under the first entity of the class: the entity whose tag
// name and category find the page of any entity of that class.
const EntityRecord& ReferenceEntityOf(const GameDatabase& database, const EntityRecord& entity);

// The table's file of a category; a country of the database that the table does not list files
// its entries under "<ABBREVIATION>_TOC.txt" (or its name's), so every nation has a book. Empty
// when the category has no file.
std::string ReferenceContentsFile(int16_t category, const GameDatabase* database);
// The file a country of the database gets outside the table.
std::string CountryContentsFile(const char* abbreviation, const char* name);
