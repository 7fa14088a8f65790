// refprobe: the reference book screen off-screen on an install, driven by steps; prints the index
// and contents links, the entry shown, page texts, categories and the boxes the screen raises.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Pravel/BaseWindow.h"
#include "Pravel/Font.h"
#include "Pravel/Scheduler.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/ModelViewer.h"
#include "Velmora/frontend/ReferenceData.h"
#include "Velmora/frontend/ReferenceScreen.h"
#include "Velmora/graphics/GxIndexArchiveReader.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "tools/ProbeScreen.h"
#include "tools/RendererPicture.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/Screenshot.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Runs the reference screen without a player: it sets up the install folders, texts, database,
// display and model cache, then builds the screen under a top window and carries out the
// command-line steps in order. Each step calls the screen or sends it a window command and prints
// the resulting state, so a step sees what earlier ones left behind. The first step that fails or
// is malformed sets the status and ends the loop. Teardown then runs in roughly the reverse order,
// because the windows must go before the cache and the display.
int Usage()
{
    std::fprintf(stderr, "usage: refprobe [--root DIR] STEP...\n"
                         "  STEP: index | contents FILE | pick N | show CATEGORY NAME | text CATEGORY NAME | category RECORD\n"
                         "        | key right|left | tab ID | dump FILE.bmp \n"
                         "        | viewer YAW PITCH DISTANCE MODEL.bmp BACKGROUND.bmp | model NAME | drag DX DY [ctrl]\n");
    return 2;
}

// The length is bounded by the field size, so a fixed-size field filled to its last byte, with no
// terminator, is not read past its end.
std::string Quoted(const char* text, size_t size)
{
    std::string out(1, '"');
    out += platform::PrintableName(std::string_view(text, strnlen(text, size)));
    out += '"';
    return out;
}

// A null box prints nothing. With entries false a line holds the first argument and the text; with
// entries true it holds three arguments, the flag and the text.
void PrintLinks(TextBox* box, bool entries)
{
    for (int32_t i = 0; box && i < box->GetLinkCount(); ++i) {
        const MarkupLink* l = box->GetLink(i);
        if (!entries)
            std::printf("link %s %s\n", Quoted(l->arguments[0], sizeof l->arguments[0]).c_str(), Quoted(l->text, sizeof l->text).c_str());
        else
            std::printf("entry %s %s %s %d %s\n", Quoted(l->arguments[0], sizeof l->arguments[0]).c_str(),
                        Quoted(l->arguments[1], sizeof l->arguments[1]).c_str(), Quoted(l->arguments[2], sizeof l->arguments[2]).c_str(), l->flag,
                        Quoted(l->text, sizeof l->text).c_str());
    }
}

// An empty photo or model name prints as "-", which keeps the number of fields on the line
// constant.
void PrintView(const ReferenceScreen& s)
{
    const std::string title = s.TitleText(), photo = s.PhotoName(), model = s.ModelName();
    std::printf("view %s title \"%s\" photo %s model %s tab %d\n", s.IndexViewShown() ? "index" : "page", platform::PrintableName(title).c_str(),
                photo.empty() ? "-" : platform::PrintableName(photo).c_str(), model.empty() ? "-" : platform::PrintableName(model).c_str(),
                s.PressedTab());
}

// Accepts the text only when strtof consumes all of it and the result is finite: "12.5" passes,
// while "", "12x", "nan" and an overflowing number fail. The out value is overwritten even on
// failure.
bool Degrees(const char* text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text, &end);
    return end && end != text && !*end && std::isfinite(out);
}

// One frame of the screen drawn as the game draws it; the control's rectangle of the back buffer
// written as a picture.
bool DumpControl(ProbeScreen& display, BaseWindow& top, const BaseWindow& control, const std::string& path)
{
    // The whole tree is invalidated and drawn, not just the control, so the picture also holds
    // what lies beneath and over it.
    display.Layer().LockScreen();
    top.InvalidateTree();
    top.Draw(1);
    display.Layer().UnlockScreen();
    std::vector<uint32_t> frame;
    int32_t width = 0, height = 0;
    GxRendererD3D8* renderer = display.Layer().Renderer();
    // The back buffer is read before the flip, while it still holds the frame just drawn. The flip
    // follows even when the read failed.
    const bool read = renderer && ReadBackBuffer(*renderer, frame, width, height);
    display.Layer().Flip();
    GxRect rect{};
    BaseWindow::GetWindowRect(&control, &rect);
    // The control must lie wholly inside the frame, or the row copies below would run outside it.
    // In a frame 800 wide, a control at left 700 with width 120 ends at 820 and is refused.
    if (!read || rect.left < 0 || rect.top < 0 || control.w <= 0 || control.h <= 0 || rect.left + control.w > width || rect.top + control.h > height)
        return false;
    std::vector<uint32_t> part(static_cast<size_t>(control.w) * static_cast<size_t>(control.h));
    // Frame rows are width pixels apart and part rows control.w apart. With left 10, top 2 and a
    // frame 800 wide, row 0 is copied from index 2 * 800 + 10 = 1610.
    for (int32_t y = 0; y < control.h; ++y)
        std::copy_n(frame.begin() + static_cast<ptrdiff_t>(rect.top + y) * width + rect.left, control.w, part.begin() + static_cast<ptrdiff_t>(y) * control.w);
    std::vector<uint8_t> bmp;
    return EncodeFrameBmp24(part, control.w, control.h, bmp) && platform::WriteWholeFileAtomic(path, bmp.data(), bmp.size());
}

// The angles print in radians, the unit the viewer step stores, not in the degrees given on the
// command line.
void PrintCamera(const ModelViewer& v)
{
    std::printf("camera pitch %.4f yaw %.4f distance %.4f radius %.4f\n", static_cast<double>(v.camera.pitch), static_cast<double>(v.camera.yaw),
                static_cast<double>(v.camera.Distance()), static_cast<double>(v.camera.Radius()));
}

// CtrlHeld takes no arguments, so the drag step passes its answer through this variable and sets
// it before the press.
bool g_ctrl = false;
bool CtrlHeld() { return g_ctrl; }

// Whole decimal numbers only: "-5" gives -5, while "" and "0x10" fail because text is missing or
// left over. The steps test this in their conditions, so a bad number falls through to the usage
// message.
bool Number(const char* text, long& out)
{
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && end != text && !*end;
}

} // namespace

int main(int argc, char** argv)
{
    std::string root;
    int first = 1;
    // Options end at the first argument that does not begin with "--", and first is left pointing
    // at the first step. A "--root" with nothing after it reaches the second branch and prints the
    // usage.
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--root" && first + 1 < argc)
            root = argv[++first];
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            break;
    }
    // Only the presence of the variable counts; an empty value switches debug output on too.
    if (std::getenv("VELMORA_DEBUG"))
        SetDebugOutput(true);
    if (!root.empty()) {
        // A pipe or device named as the install would only be read as an empty one.
        std::error_code error;
        // The overload with an error code reports a missing or unreadable path as false instead of
        // throwing.
        if (!std::filesystem::is_directory(root, error)) {
            std::fprintf(stderr, "%s: %s is not a folder\n", "refprobe", platform::PrintableName(root).c_str());
            return 1;
        }
        // The folders must be set here or by ReadInstallPaths before GetInstallFolders is used
        // below, since the texts, database and graphics are all located from them.
        MutableInstallFolders() = InstallFoldersUnder(root);
    } else if (!ReadInstallPaths()) {
        std::fprintf(stderr, "refprobe: no install in the settings store (give --root DIR)\n");
        return 1;
    }
    const InstallFolders& folders = GetInstallFolders();
    LoadConfigFile();
    // A missing text catalog or database is only reported on standard error, and the run goes on
    // without it. Only a bad root, missing install paths or a display that does not open stops the
    // program before the steps.
    if (!LoadTextLibrary(platform::JoinPath(folders.root, "LexmoorE.dll").c_str()))
        std::fprintf(stderr, "refprobe: no text catalog in %s\n", folders.root.c_str());
    GameDatabase db;
    if (!db.Load(folders.root.c_str()))
        std::fprintf(stderr, "refprobe: no database in %s\n", folders.root.c_str());
    // The front end is given the address of a local object, so it is reset to null at the end of
    // main, before db is destroyed.
    SetFrontEndDatabase(&db);

    ProbeScreen display;
    if (!display.Open(folders.graphics, "refprobe"))
        return 1;
    InitModelCache();

    // The inner block makes top go out of scope before the model cache is freed and the display
    // closed.
    int status = 0;
    {
        BaseWindow top(nullptr, "top", 0, 0, 800, 600, 0);
        // Created with new and deleted by hand after the loop, so a step must not return from main
        // directly; it sets status or breaks instead.
        auto* screen = new ReferenceScreen(&top, "Kellarn Ref Screen", 0, 0, 800, 600, 0, 22, 3, nullptr);
        // Replaces the message box with a printed line holding the text number; the other two
        // arguments are ignored.
        screen->reader.message = [](int32_t text, int32_t, uint32_t) { std::printf("box %d\n", text); };
        top.AddOverlay(screen);
        top.Show();
        top.AttachPopup(screen);
        for (int i = first; i < argc && status == 0; ++i) {
            const std::string step = argv[i];
            // These tell whether one or two more arguments exist. A step short of arguments fails
            // its condition and ends in the last branch, which prints the usage. Each branch moves
            // i past the arguments it used.
            const bool one = i + 1 < argc, two = i + 2 < argc;
            long n = 0;
            if (step == "index") {
                PrintLinks(screen->indexColumn, false);
            } else if (step == "contents" && one) {
                screen->LoadContents(argv[++i]);
                std::printf("contents \"%s\" %d\n", platform::PrintableName(argv[i]).c_str(), screen->contentsColumn->GetLinkCount());
                PrintLinks(screen->contentsColumn, true);
            } else if (step == "pick" && one && Number(argv[i + 1], n)) {
                ++i;
                // The number counts from 0 in the order the contents step prints its entries, and
                // refers to whatever the contents column holds now.
                const MarkupLink* link = screen->contentsColumn->GetLink(static_cast<int32_t>(n));
                if (!link) {
                    std::printf("no link %ld\n", n);
                    status = 1;
                    break;
                }
                // Goes through the screen's command handling with the link's address as the
                // parameter, instead of calling ShowEntry directly as the show step does.
                SendWindowCommand(screen, ReferenceScreen::kContentsColumn, reinterpret_cast<intptr_t>(link));
                PrintView(*screen);
            } else if (step == "show" && two && Number(argv[i + 1], n)) {
                screen->ShowEntry(static_cast<int16_t>(n), argv[i + 2]);
                i += 2;
                PrintView(*screen);
            } else if (step == "text" && two && Number(argv[i + 1], n)) {
                int32_t length = 0;
                char photo[ReferencePageReader::kNameSize] = {};
                const char* text = screen->GetEntryText(static_cast<int16_t>(n), argv[i + 2], &length, photo);
                i += 2;
                // The text counts only when its terminator comes no later than the reported
                // length: with length 10, a string of 12 characters prints "text none".
                if (text && static_cast<int32_t>(std::strlen(text)) <= length)
                    std::printf("text %d %s\n", length, photo[0] ? platform::PrintableName(photo).c_str() : "-");
                else
                    std::printf("text none\n");
            } else if (step == "category" && one && Number(argv[i + 1], n)) {
                ++i;
                const EntityRecord* entity = db.FindEntityRecord(static_cast<int32_t>(n));
                // An unknown record number is not an error: it prints category 0 and "-" for the
                // tag, and the contents file is still looked up for category 0.
                const int16_t category = entity ? GetReferenceCategory(db, entity) : 0;
                const std::string file = ReferenceContentsFile(category, &db);
                const std::string tag = entity ? std::string(entity->tagName, strnlen(entity->tagName, sizeof entity->tagName)) : "";
                // The contents file and the tag name follow, for the consistency checks.
                std::printf("category %ld %d %s %s\n", n, category, file.empty() ? "-" : file.c_str(),
                            tag.empty() ? "-" : platform::PrintableName(tag).c_str());
            } else if (step == "key" && one && (!std::strcmp(argv[i + 1], "right") || !std::strcmp(argv[i + 1], "left"))) {
                // 39 and 37 are the Windows virtual key codes of the right and left arrow keys.
                screen->WMChar(!std::strcmp(argv[++i], "right") ? 39 : 37, 1);
                PrintView(*screen);
            } else if (step == "dump" && one) {
                // The screen as the game draws a frame of it; the capture reads the frame shown
                // before the last flip, so two are drawn.
                for (int frame = 0; frame < 2; ++frame) {
                    display.Layer().LockScreen();
                    top.InvalidateTree();
                    top.Draw(1);
                    display.Layer().UnlockScreen();
                    display.Layer().Flip();
                }
                const std::string path = argv[++i];
                if (!WriteScreenshot(display.Layer(), display.Layer().PixelMode(), 800, 600, path)) {
                    std::printf("could not write %s\n", platform::PrintableName(path).c_str());
                    status = 1;
                    break;
                }
                std::printf("wrote %s\n", platform::PrintableName(path).c_str());
            } else if (step == "viewer" && i + 5 < argc) {
                // The model viewer held still at a yaw and pitch (degrees) and a camera distance
                // (metres; 0 keeps the viewer's own), drawn over the screen; then the screen
                // with the viewer concealed, for the picture under the model.
                float yaw = 0, pitch = 0, distance = 0;
                ModelViewer* viewer = screen->viewer;
                // The angles may be any finite number, but a negative distance is refused with the
                // usage message.
                if (!Degrees(argv[i + 1], yaw) || !Degrees(argv[i + 2], pitch) || !Degrees(argv[i + 3], distance) || distance < 0) {
                    status = Usage();
                    break;
                }
                const std::string modelPath = argv[i + 4], backgroundPath = argv[i + 5];
                i += 5;
                // All five arguments are already consumed here, yet nothing is drawn unless a
                // model is loaded and the viewer is visible.
                if (!viewer || !viewer->HasModel() || viewer->IsConcealed()) {
                    std::printf("viewer none\n");
                    status = 1;
                    break;
                }
                // Without this the model could turn between setting the angles and drawing the
                // frame.
                viewer->autoRotate = false;
                // Degrees become radians, so 90 is stored as about 1.5708.
                viewer->camera.yaw = yaw * 0.017453292f;
                viewer->camera.pitch = pitch * 0.017453292f;
                // Zoom holds the distance beyond the camera's radius and does not go below 0. With
                // a radius of 30, a distance of 100 sets zoom to 70 and a distance of 20 sets it
                // to 0.
                if (distance > 0)
                    viewer->camera.zoom = std::max(0.0f, distance - viewer->camera.Radius());
                // Prints the distance read back from the camera rather than the one asked for, so
                // the viewer's own distance and the effect of the clamp show up here.
                std::printf("viewer yaw %g pitch %g distance %g size %d %d model %s\n", yaw, pitch, static_cast<double>(viewer->camera.Distance()), viewer->w,
                            viewer->h, platform::PrintableName(viewer->modelName).c_str());
                const bool drawn = DumpControl(display, top, *viewer, modelPath);
                viewer->Conceal();
                // Cuts the same rectangle as the first picture, so the two match pixel for pixel
                // in position.
                const bool under = DumpControl(display, top, *viewer, backgroundPath);
                // Revealed before the results are checked, so that the viewer is put back even
                // when a picture failed.
                viewer->Reveal();
                if (!drawn || !under) {
                    // Names the model picture if that one failed, otherwise the background
                    // picture.
                    std::printf("could not write %s\n", platform::PrintableName(drawn ? backgroundPath : modelPath).c_str());
                    status = 1;
                    break;
                }
                std::printf("wrote %s %s\n", platform::PrintableName(modelPath).c_str(), platform::PrintableName(backgroundPath).c_str());
            } else if (step == "model" && one && screen->viewer) {
                // The viewer given a database name straight, as the screen gives it an entry's.
                ModelViewer& viewer = *screen->viewer;
                viewer.SetModel(argv[++i]);
                // Without a model the line reports whether the viewer shows its label, and the
                // label's text.
                if (viewer.HasModel())
                    std::printf("model %s\n", platform::PrintableName(viewer.modelName).c_str());
                else
                    std::printf("model - label %s \"%s\"\n", viewer.NoModelShown() ? "shown" : "hidden",
                                platform::PrintableName(viewer.NoModelText()).c_str());
            } else if (step == "drag" && two && screen->viewer) {
                // A press in the middle of the viewer, one move by (DX, DY) and the release.
                long dx = 0, dy = 0;
                // The limit of 10000 either way keeps the narrowing to 32 bits exact and the sums
                // with the centre point far from overflow.
                if (!Number(argv[i + 1], dx) || !Number(argv[i + 2], dy) || std::labs(dx) > 10000 || std::labs(dy) > 10000) {
                    status = Usage();
                    break;
                }
                i += 2;
                // At this point i stands on DY, so the word after it is either the optional "ctrl"
                // or the next step. It is skipped only when it is "ctrl".
                g_ctrl = i + 1 < argc && !std::strcmp(argv[i + 1], "ctrl");
                if (g_ctrl)
                    ++i;
                ModelViewer& viewer = *screen->viewer;
                viewer.ctrlHeld = CtrlHeld;
                const int32_t cx = viewer.w / 2, cy = viewer.h / 2;
                // Coordinates are the viewer's own. In a viewer 200 wide, DX 15 presses at x 100,
                // then moves to and releases at 115.
                viewer.WMLButtonDown(cx, cy);
                viewer.WMMouseMove(cx + static_cast<int32_t>(dx), cy + static_cast<int32_t>(dy));
                viewer.WMLButtonUp(cx + static_cast<int32_t>(dx), cy + static_cast<int32_t>(dy));
                // The hook is cleared after the drag, so the simulated key does not affect later
                // steps.
                viewer.ctrlHeld = nullptr;
                PrintCamera(viewer);
            } else if (step == "tab" && one && Number(argv[i + 1], n)) {
                ++i;
                // A refused tab prints its box and no view.
                bool refused = false;
                // The replacement hook captures the local refused by reference, so the saved one
                // must be put back before this branch ends.
                auto saved = screen->reader.message;
                screen->reader.message = [&](int32_t text, int32_t, uint32_t) {
                    std::printf("box %d\n", text);
                    refused = true;
                };
                // The number is sent unchecked as a command identifier, so the screen decides
                // whether it names a tab.
                SendWindowCommand(screen, static_cast<int32_t>(n), 0);
                screen->reader.message = saved;
                if (!refused)
                    PrintView(*screen);
            } else {
                status = Usage();
            }
            // Flushed after each completed step, so its lines are out even if a later step ends
            // the process abruptly.
            std::fflush(stdout);
        }
        // The screen is detached as popup and as overlay before it is deleted, so that top keeps
        // no pointer to it when it is destroyed in turn.
        top.AttachPopup(nullptr);
        top.RemoveOverlay(screen);
        delete screen;
    }
    FreeModelCache();
    display.Close();
    FreeTextLibrary();
    SetFrontEndDatabase(nullptr);
    return status;
}
