// The campaign editor dialog.
#include "Velmora/editor/CampaignEditorDialog.h"

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/frontend/FileChooser.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/shell/MainWindow.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/window/WindowMessages.h"

namespace {

// Top of each scenario block. A block puts lines at y, y + 20 and y + 40, the last holding a box
// 20 high, so tops must lie at least 60 apart: the first block ends at 186, before 196.
constexpr int32_t kCampaignRowY[CampaignEditorDialog::kRows] = {126, 196, 276, 346};

EditBox* CampaignNameBox(BaseWindow* dialog, int32_t id, int32_t x, int32_t y)
{
    EditBox* box = DialogEditBox(dialog, id, x, y, 100, 20);
    box->SetMaxLength(255);
    return box;
}

} // namespace

StaticText* CampaignLabel(BaseWindow* dialog, int32_t x, int32_t y, const char* text, int32_t alignment)
{
    auto* label = new StaticText(dialog, 0, x, y, text, GetDefaultFont(), nullptr, 0, 0, alignment);
    label->textColour = 0xFFFFFF;
    return label;
}

// Works on unsigned bytes, so a byte above 0x7F is not taken for a negative value under the blank
// and passes. "M1" passes, while "M 1" and the empty name do not.
bool IsCampaignWord(const std::string& name)
{
    for (unsigned char c : name)
        if (c <= ' ' || c == '"' || c == '\'' || c == 0x7F)
            return false;
    return !name.empty();
}

// With a document but no messageBox service nothing is shown and the answer counts as yes, so a
// question asked that way goes ahead. Without a document the platform's own box is used.
bool CampaignMessage(const std::string& text, bool question)
{
    const uint32_t icon = question ? kEditorIconQuestion : kEditorIconError;
    if (EditorDocument* document = GetEditorDocument())
        return !document->Services().messageBox || document->Services().messageBox(0, text, 359, icon) == 1;
    const uint32_t buttons = question ? platform::MB_YESNO | platform::MB_ICONQUESTION : platform::MB_OK | platform::MB_ICONERROR;
    const int32_t answer = ShowMessageBox(text, EditorText(359), buttons);
    // Yes and OK both count as true, so one test serves the question box and the plain box.
    return answer == platform::IDYES || answer == platform::IDOK;
}

// Takes catalog numbers where CampaignMessage takes finished text. The document's ShowMessage gets
// the numbers themselves, and only the platform box needs them turned into text here.
bool CampaignTextBox(int32_t text, int32_t caption, bool question)
{
    EditorDocument* document = GetEditorDocument();
    if (document)
        return document->ShowMessage(text, caption, question ? kEditorIconQuestion : kEditorIconError) == 1;
    const uint32_t buttons = question ? platform::MB_YESNO | platform::MB_ICONQUESTION : platform::MB_OK | platform::MB_ICONERROR;
    const int32_t answer = ShowMessageBox(EditorText(text), EditorText(caption), buttons);
    return answer == platform::IDYES || answer == platform::IDOK;
}

void PrepareCampaignChooser(FileChooser& chooser, const std::string& folder)
{
    chooser.SetFolder(folder);
    // Translates both ways between the chooser's button flags and the yes-or-no answer of
    // CampaignTextBox. The low four bits select the button set and the icon bits lie above them,
    // hence the mask before comparing with MB_YESNO. The reply must belong to the set asked for:
    // Yes or No to a question, else OK or Cancel.
    chooser.messageBox = [](int32_t text, int32_t caption, uint32_t buttons) {
        const bool question = (buttons & 0x0F) == platform::MB_YESNO;
        const bool yes = CampaignTextBox(text, caption, question);
        if (question)
            return yes ? platform::IDYES : platform::IDNO;
        return yes ? platform::IDOK : platform::IDCANCEL;
    };
}

CampaignEditorDialog::CampaignEditorDialog(BaseWindow* owner, std::string scenarioFolder)
    : FramedDialog(owner, 1, 19706, 350, 480), m_lock(owner), m_folder(std::move(scenarioFolder))
{
    CampaignLabel(this, w / 2, 8, "Campaign Editor", StaticText::kAlignCentre);
    {
        // Stays open while the strips are measured and the buttons built, since their pictures are
        // named from the editor's archive. It closes before the frame is applied.
        ArchiveScope editor("missioneditor");
        int32_t sw = 0, sh = 0, bw = 0, bh = 0;
        GetControlBitmapSize("DI_BTNSsm.bmp", &sw, &sh);
        GetControlBitmapSize("DI_BTNS.bmp", &bw, &bh);
        // Push buttons are placed by their left edge and labels by their centre, so half the
        // strip's width is taken off to line both up on the same third of the dialog.
        new SimpleButton(this, kLoad, w / 3 - sw / 2, 70, "DI_BTNSsm.bmp", 2, SimpleButton::kPush);
        CampaignLabel(this, w / 3, 42, "Load", StaticText::kAlignCentre);
        new SimpleButton(this, kSave, 2 * w / 3 - sw / 2, 69, "DI_BTNSsm.bmp", 2, SimpleButton::kPush);
        CampaignLabel(this, 2 * w / 3, 40, "Save", StaticText::kAlignCentre);
        CampaignLabel(this, 50, 106, "Campaign Name:");
        m_name = CampaignNameBox(this, kName, 165, 104);
        // The row number is added to each base id, and handleCommand subtracts it again to find
        // the row: the mission browse button of the third row is 402 and fills m_missions[2]. Each
        // id range must keep kRows free values after its base.
        for (int32_t n = 0; n < kRows; ++n) {
            const int32_t y = kCampaignRowY[n];
            const std::string title = "Scenario " + std::to_string(n + 1) + ":";
            CampaignLabel(this, 50, y, title.c_str());
            CampaignLabel(this, 65, y + 20, "Scenario Name:");
            m_missions[n] = CampaignNameBox(this, kFirstMission + n, 160, y + 20);
            new SimpleButton(this, kBrowseMission + n, 270, y + 20, "scroll_up.bmp", 2, SimpleButton::kPush);
            CampaignLabel(this, 65, y + 40, "Brief File:");
            m_briefs[n] = CampaignNameBox(this, kFirstBrief + n, 160, y + 40);
            new SimpleButton(this, kBrowseBrief + n, 270, y + 40, "scroll_up.bmp", 2, SimpleButton::kPush);
        }
        // Two looks stacked in the strip, one pixel between them.
        const int32_t f = (bh - 1) / 2;
        // A strip 41 high gives f = 20. In a dialog 480 high the button then starts at 440 and
        // leaves 20 below it, with its label at 420.
        new SimpleButton(this, kClose, w / 2 - bw / 2, h - f - 20, "DI_BTNS.bmp", 2, SimpleButton::kPush);
        CampaignLabel(this, w / 2, h - f - 40, "Close", StaticText::kAlignCentre);
    }
    ApplyEditorDialogFrame(this);
}

// Runs the chooser modally and copies its results out before it is destroyed. The path is written
// only on OK, so after a cancel the caller's string is untouched and the empty name is the sign to
// stop.
std::string CampaignEditorDialog::Choose(int32_t mode, const char* pattern, std::string* path)
{
    FileChooser chooser(this, 1, 8001, 290, 370, mode, pattern);
    PrepareCampaignChooser(chooser, m_folder);
    const int32_t result = runDialog ? runDialog(chooser, "filechooser") : chooser.DoModal();
    if (result != kDialogOK)
        return {};
    if (path)
        *path = chooser.resultPath;
    return chooser.resultName;
}

int32_t CampaignEditorDialog::handleCommand(int32_t command, intptr_t value)
{
    // Only the low 16 bits are matched against the control ids; the base class still receives the
    // whole command.
    const int32_t id = command & 0xFFFF;
    if (id == kLoad) {
        Load();
        return 1;
    }
    if (id == kSave) {
        Save();
        return 1;
    }
    if (id >= kBrowseMission && id < kBrowseMission + kRows) {
        // Only the name goes into the box, so no path is asked for. A cancelled chooser leaves the
        // box as it was.
        const std::string name = Choose(FileChooser::kOpen, "mc", nullptr);
        if (!name.empty())
            m_missions[id - kBrowseMission]->SetText(name.c_str());
        return 1;
    }
    if (id >= kBrowseBrief && id < kBrowseBrief + kRows) {
        // The campaign names the package, as the game selects it.
        const std::string name = BriefPackageName(Choose(FileChooser::kOpen, "grp", nullptr));
        if (!name.empty())
            m_briefs[id - kBrowseBrief]->SetText(name.c_str());
        return 1;
    }
    // kClose is not matched above, so closing is left to the base dialog along with everything
    // else.
    return FramedDialog::handleCommand(command, value);
}

void CampaignEditorDialog::Load()
{
    std::string path;
    if (Choose(FileChooser::kOpen, "cam", &path).empty())
        return;
    LoadFrom(path);
}

// Reads into a local campaign and replaces the member only once every check has passed. The checks
// run in order and the first that fails gives the reason: the size is tested before Read, so an
// oversized file is never opened for parsing.
bool CampaignEditorDialog::LoadFrom(const std::string& path)
{
    Campaign read;
    std::string why;
    if (platform::FolderExists(path))
        why = "it is a folder";
    else if (!platform::FileExists(path))
        why = "it is not there";
    else if (platform::FileSize(path) > Campaign::kMaxFileBytes)
        why = "it is larger than a campaign file can be";
    else if (!read.Read(path))
        why = "it cannot be read";
    else if (read.name.empty() && read.scenarios.empty())
        why = "it holds no campaign";
    // The reason doubles as the failure flag: it stays empty only when every check passed.
    if (!why.empty()) {
        CampaignMessage("The campaign " + platform::PrintableName(platform::FileNamePart(path)) + " was not loaded: " + why +
                        ". The campaign shown stays as it was.");
        return false;
    }
    // Must come before Fill, which would otherwise write the empty name over the typed one.
    if (read.name.empty())
        read.name = m_name->GetText();
    campaign = std::move(read);
    Fill();
    return true;
}

// Rows beyond the campaign's entries get a single blank, not an empty text. Collect has to treat
// both as an empty row: with two entries, rows 3 and 4 hold " ".
void CampaignEditorDialog::Fill()
{
    m_name->SetText(campaign.name.c_str());
    for (int32_t n = 0; n < kRows; ++n) {
        const bool listed = static_cast<size_t>(n) < campaign.scenarios.size();
        m_missions[n]->SetText(listed ? campaign.scenarios[static_cast<size_t>(n)].scenario.c_str() : " ");
        m_briefs[n]->SetText(listed ? campaign.scenarios[static_cast<size_t>(n)].brief.c_str() : " ");
    }
}

// Gathers the rows in a local list and stops at the first fault with one box, so a refusal leaves
// the campaign unchanged. Skipped rows leave no gap: with only rows 1 and 3 filled, the entries
// are numbered 0 and 1.
bool CampaignEditorDialog::Collect()
{
    static const char* const kWords = "Names in a campaign cannot hold blanks or quotes.";
    const std::string name = m_name->GetText();
    if (name.empty()) {
        CampaignMessage("You must enter a campaign name.");
        return false;
    }
    if (!IsCampaignWord(name)) {
        CampaignMessage(kWords);
        return false;
    }
    std::vector<Campaign::Entry> rows;
    for (int32_t n = 0; n < kRows; ++n) {
        const std::string mission = m_missions[n]->GetText();
        // The mission decides whether a row counts. When it is empty or begins with a blank, the
        // row is passed over without looking at its brief.
        if (mission.empty() || mission[0] == ' ')
            continue;
        const std::string brief = m_briefs[n]->GetText();
        // An empty row as Load leaves it holds one blank.
        if (brief.empty() || brief[0] == ' ') {
            CampaignMessage("You must enter a brief file for scenario " + std::to_string(n + 1));
            return false;
        }
        if (!IsCampaignWord(mission) || !IsCampaignWord(brief)) {
            CampaignMessage(kWords);
            return false;
        }
        rows.push_back({mission, brief});
    }
    // Entries the boxes cannot show stay after the rows.
    for (size_t i = kRows; i < campaign.scenarios.size(); ++i)
        rows.push_back(campaign.scenarios[i]);
    campaign.name = name;
    campaign.scenarios = std::move(rows);
    return true;
}

// Checks the boxes before asking for a file, so the user does not pick a name for a campaign that
// would then be refused.
void CampaignEditorDialog::Save()
{
    if (!Collect())
        return;
    std::string path;
    const std::string name = Choose(FileChooser::kSave, "cam", &path);
    if (!name.empty())
        SaveTo(path, name);
}

// Writes the campaign member and does not look at the boxes, so Collect must have succeeded first
// for typed changes to be saved. The name serves only the message; the path decides where the file
// goes.
bool CampaignEditorDialog::SaveTo(const std::string& path, const std::string& name)
{
    std::string why;
    if (campaign.Write(path, &why))
        return true;
    CampaignMessage("The campaign could not be saved as " + platform::PrintableName(name) + " (" + why +
                    "); the file there stays as it was.");
    return false;
}
