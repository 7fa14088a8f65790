// classifyprobe: the classify dialog off-screen on an install, over a stand-in contact, driven by
// steps; prints the lists, the rows shown, the reference entry, the buttons and what OK writes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Pravel/ComboBox.h"
#include "Pravel/ListBox.h"
#include "Velmora/command/ClassifyDialog.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/ReferenceData.h"
#include "Velmora/frontend/ReferenceScreen.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/ContactTrack.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tools/ProbeScreen.h"

namespace {

// Returns the status for a bad command line, so callers can return the call directly.
int Usage()
{
    std::fprintf(stderr, "usage: classifyprobe [--root DIR] [--type T] [--confidence C] [--alliance A] [--class N] [--record R] [--rows N]\n"
                         "                     STEP...\n"
                         "  STEP: category C | type LETTER | select ROW | confidence C | alliance A | ok | cancel | print\n"
                         "  --rows: the list made N rows high, so that a short list scrolls\n");
    return 2;
}

// Accepts a whole decimal number within lo..hi. "7x" fails because end stops at the x, and an
// empty text because end never moves; a number too large for long is clamped by strtol and then
// fails the range. out is overwritten even on failure, which does no harm here because a refused
// number ends in Usage.
bool Number(const char* text, long lo, long hi, long& out)
{
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && end != text && !*end && out >= lo && out <= hi;
}

std::string Quoted(const std::string& text)
{
    std::string out(1, '"');
    out += platform::PrintableName(text);
    out += '"';
    return out;
}

// The entry shown by the last look-up: the name the book files it under.
std::string g_entryName;

void PrintRows(const ClassifyDialog& d)
{
    std::printf("top %d\nselected %d\n", d.TopRow(), d.SelectedRow());
}

// The name comes from g_entryName, which the look-up set up in main fills when it finds a page. A
// dash stands for a missing photo, so the line keeps its number of fields.
void PrintReference(const ClassifyDialog& d)
{
    if (!d.ShownEntry())
        std::printf("reference none -\n");
    else
        std::printf("reference %s %s\n", Quoted(g_entryName).c_str(), d.ShownPhoto().empty() ? "-" : platform::PrintableName(d.ShownPhoto()).c_str());
}

// The number before the text is the row that the select step takes. Items without a record print
// -1.
void PrintCategory(const ClassifyDialog& d)
{
    const auto& items = d.Items();
    std::printf("category %d items %zu\n", d.Category(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
        std::printf("item %zu %s %d\n", i, Quoted(items[i].text).c_str(), items[i].record ? items[i].record->recordNumber : -1);
}

void PrintButtons(const ClassifyDialog& d) { std::printf("buttons %d %d\n", d.PressedConfidence(), d.PressedAlliance()); }

// Runs the steps on the open dialog; the status is 2 for a step it does not know.
int RunSteps(ClassifyDialog& d, const std::vector<std::string>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        // True when another word follows that can serve as the step's argument. A step that lacks
        // its argument, or has one out of range, matches no branch and falls through to Usage.
        const bool one = i + 1 < steps.size();
        long n = 0;
        if (step == "print") {
            PrintCategory(d);
            PrintRows(d);
            PrintReference(d);
            PrintButtons(d);
        } else if (step == "category" && one && Number(steps[i + 1].c_str(), 0, 3, n)) {
            ++i;
            // As the combo box's choice reaches the dialog.
            d.Categories()->SelectItem(static_cast<int32_t>(n));
            d.handleCommand(ClassifyDialog::kCategory, ComboBox::kItemChosen);
            PrintCategory(d);
            PrintRows(d);
            PrintReference(d);
        } else if (step == "type" && one && steps[i + 1].size() == 1) {
            // The cast keeps a byte above 127 from becoming a negative character code. The
            // argument must be one byte, so a letter encoded in several bytes is refused as a bad
            // step.
            d.WMChar(static_cast<unsigned char>(steps[++i][0]), 0);
            PrintRows(d);
        } else if (step == "select" && one && Number(steps[i + 1].c_str(), 0, 100000, n)) {
            ++i;
            // The range check above just bounds the number; the row must also exist in the current
            // category. With 5 items, row 5 prints "no row 5" and gives status 1, apart from the 2
            // of a malformed step.
            if (n >= static_cast<long>(d.Items().size())) {
                std::printf("no row %ld\n", n);
                return 1;
            }
            d.List()->SelectItem(static_cast<int32_t>(n));
            PrintRows(d);
            PrintReference(d);
        } else if (step == "confidence" && one && Number(steps[i + 1].c_str(), 0, 2, n)) {
            ++i;
            // The argument is an offset from the first button of the group: 0 presses kLow and 2
            // the button two ids on. This relies on the group's ids being consecutive, as does the
            // alliance step with its 0 to 3.
            d.PressButton(ClassifyDialog::kLow + static_cast<int32_t>(n));
            PrintButtons(d);
        } else if (step == "alliance" && one && Number(steps[i + 1].c_str(), 0, 3, n)) {
            ++i;
            d.PressButton(ClassifyDialog::kAllied + static_cast<int32_t>(n));
            PrintButtons(d);
        } else if (step == "ok" || step == "cancel") {
            // The command reaches the dialog before the check for leftover steps, so words after
            // ok or cancel turn the status into 2 but do not undo it.
            d.handleCommand(step == "ok" ? kDialogOK : kDialogCancel, 0);
            // The dialog is closed: what follows has nothing to act on.
            return i + 1 < steps.size() ? Usage() : 0;
        } else {
            return Usage();
        }
        // Keeps the output of finished steps even if a later step crashes.
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string root;
    // A record of -1 means an unclassified contact, and rows of 0 leaves the list at its own
    // height.
    long type = 0, confidence = 0, alliance = 3, stationClass = -1, record = -1, rows = 0;
    int first = 1;
    // Options come first; the first word without a leading "--" starts the steps. An option with a
    // missing or refused value also reaches the "--" test and ends in Usage, so it is never taken
    // for a step.
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        const bool value = first + 1 < argc;
        if (arg == "--root" && value)
            root = argv[++first];
        else if (arg == "--type" && value && Number(argv[first + 1], -1000000, 1000000, type))
            ++first;
        else if (arg == "--confidence" && value && Number(argv[first + 1], -1000000, 1000000, confidence))
            ++first;
        else if (arg == "--alliance" && value && Number(argv[first + 1], -1000000, 1000000, alliance))
            ++first;
        else if (arg == "--class" && value && Number(argv[first + 1], -32768, 32767, stationClass))
            ++first;
        else if (arg == "--record" && value && Number(argv[first + 1], -1, 32767, record))
            ++first;
        else if (arg == "--rows" && value && Number(argv[first + 1], 1, 100, rows))
            ++first;
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            break;
    }
    const std::vector<std::string> steps(argv + first, argv + argc);
    // Being set is enough, whatever the value.
    if (std::getenv("VELMORA_DEBUG"))
        SetDebugOutput(true);
    if (!root.empty()) {
        // With the error code passed, a folder that does not exist gives false instead of an
        // exception.
        std::error_code error;
        if (!std::filesystem::is_directory(root, error)) {
            std::fprintf(stderr, "classifyprobe: %s is not a folder\n", platform::PrintableName(root).c_str());
            return 1;
        }
        MutableInstallFolders() = InstallFoldersUnder(root);
    } else if (!ReadInstallPaths()) {
        std::fprintf(stderr, "classifyprobe: no install in the settings store (give --root DIR)\n");
        return 1;
    }
    const InstallFolders& folders = GetInstallFolders();
    LoadConfigFile();
    // Missing texts are reported and the run goes on, while a missing database ends it.
    if (!LoadTextLibrary(platform::JoinPath(folders.root, "LexmoorE.dll").c_str()))
        std::fprintf(stderr, "classifyprobe: no text catalog in %s\n", folders.root.c_str());
    GameDatabase db;
    if (!db.Load(folders.root.c_str())) {
        std::fprintf(stderr, "classifyprobe: no database in %s\n", folders.root.c_str());
        return 1;
    }
    const EntityRecord* classified = nullptr;
    // The look-up runs for a record of 0 or more; otherwise classified stays null.
    if (record >= 0 && !(classified = db.FindEntityRecord(static_cast<int32_t>(record)))) {
        std::fprintf(stderr, "classifyprobe: no Entity record %ld\n", record);
        return 1;
    }
    SetFrontEndDatabase(&db);

    ProbeScreen display;
    if (!display.Open(folders.graphics, "classifyprobe"))
        return 1;

    // Declared outside the block because the modal runner writes it and it is returned after the
    // windows are gone.
    int status = 0;
    {
        // The block destroys the windows and the lists before the display is closed.
        BaseWindow top(nullptr, "top", 0, 0, 800, 600, 0);
        // The book the game's look-up reads: the page filed for the record's class.
        auto* book = new ReferenceScreen(&top, "Kellarn Ref Screen", 0, 0, 800, 600, 0, 22, 3, nullptr);
        book->Conceal();
        top.AddOverlay(book);
        top.Show();
        SetClassifyReferenceLookup([&](const EntityRecord& entity, std::string& text, std::string& photo) {
            const EntityRecord& filed = ReferenceEntityOf(db, entity);
            // The name may fill its array without a terminating zero, so its length is bounded by
            // the array's size.
            const std::string name(filed.tagName, strnlen(filed.tagName, sizeof filed.tagName));
            char photoName[ReferencePageReader::kNameSize] = {};
            int32_t length = 0;
            const char* page = book->GetEntryText(GetReferenceCategory(db, &filed), name.c_str(), &length, photoName);
            // Without a page nothing is written, and g_entryName keeps the earlier name.
            if (!page)
                return false;
            g_entryName = name;
            text.assign(page, static_cast<size_t>(length));
            photo.assign(photoName, strnlen(photoName, sizeof photoName));
            return true;
        });

        ContactTrack contact(nullptr);
        contact.SetMapKind(TacticalObject::kContact);
        contact.Rekey('S', 1);
        contact.platformType = static_cast<int32_t>(type);
        contact.confidence = static_cast<int32_t>(confidence);
        contact.alliance = static_cast<int32_t>(alliance);
        // The --class range is that of int16_t, so the cast keeps the value.
        contact.SetStationFlags(static_cast<int16_t>(stationClass));
        contact.classifiedEntity = classified;

        PlatformLists lists(&top, &db);
        int32_t result = 0;
        // The steps take the place of a user at the dialog. They run inside ClassifyContact, so
        // status and result are set by the time it returns.
        lists.SetModalRunner([&](ClassifyDialog& dialog) {
            if (rows > 0) {
                listbox& list = *dialog.List();
                list.MoveAndLayout(15, 35, list.w, list.lineHeight * static_cast<int32_t>(rows) + 4);
            }
            status = RunSteps(dialog, steps);
            result = dialog.result;
            return result;
        });
        lists.ClassifyContact(&contact);
        // The values are read back from the contact after ClassifyContact returns, so they show
        // what OK wrote there and not what the dialog displayed. A missing entity or object prints
        // as -1.
        if (result == kDialogOK)
            std::printf("apply confidence=%d alliance=%d entity=%d object=%d\n", contact.confidence, contact.alliance,
                        contact.classifiedEntity ? contact.classifiedEntity->recordNumber : -1,
                        contact.classifiedObject ? contact.classifiedObject->recordId : -1);
        else if (result == kDialogCancel)
            std::printf("cancelled\n");
        std::fflush(stdout);
        // The look-up holds a reference to book, so it is removed before the book is taken off the
        // window and deleted.
        SetClassifyReferenceLookup(nullptr);
        top.RemoveOverlay(book);
        delete book;
    }
    display.Close();
    FreeTextLibrary();
    // db is local to main, so the shared pointer to it is cleared before it goes out of scope.
    SetFrontEndDatabase(nullptr);
    return status;
}
