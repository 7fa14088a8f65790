// Widget factory and element actions.
#include "Velmora/command/WidgetFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Pravel/BButton.h"
#include "Pravel/BaseWidget.h"
#include "Pravel/ComboBox.h"
#include "Pravel/CoveredButton.h"
#include "Pravel/DetentSwitch.h"
#include "Pravel/DropDownSelector.h"
#include "Pravel/EditControl.h"
#include "Pravel/ListBox.h"
#include "Pravel/MenuPopUp.h"
#include "Pravel/ReadOut.h"
#include "Pravel/RotaryGauge.h"
#include "Pravel/Rocker.h"
#include "Pravel/RotaryKnob.h"
#include "Pravel/ToolTip.h"
#include "Pravel/Toolkit.h"
#include "Pravel/EditBox.h"
#include "Pravel/ProgressBar.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/TextBox.h"
#include "Velmora/command/NavPlot.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/command/WidgetSettings.h"

namespace {

constexpr int32_t kMaxElementType = 29;
constexpr int32_t kNavPlotElement = 14002;

// The makers of the element types that build a control.
BaseWindow* MakeStaticText(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    auto* text = new StaticText(parent, d.id, d.x, d.y, d.text, font, nullptr, d.colour2, 0, d.style);
    text->textColour = d.colour;
    if (d.parameter == 1)
        text->backgroundMode = StaticText::kSolidColour;
    return text;
}

BaseWindow* MakeEditBox(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    // Station edit boxes are single-line whatever the definition's style word says.
    constexpr int32_t kStationEditStyle = 0x50010080;
    auto* edit = new EditBox(parent, d.id, d.x, d.y, d.width, d.height, nullptr, font, 0, kStationEditStyle);
    edit->SetTextColor(d.colour);
    edit->backgroundMode = 1;
    edit->backColour = d.colour2;
    return edit;
}

BaseWindow* MakeTextBox(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    // The station's own scroll-bar block is its data; the host's red scroll bar serves every box.
    TextBoxScrollBar bar;
    bar.track = "red_track_vert.bmp";
    bar.up = "red_up_vert.bmp";
    bar.down = "red_down_vert.bmp";
    bar.thumb = "red_thumb_vert.bmp";
    const char* background = d.text && *d.text ? d.text : nullptr;
    return new TextBox(parent, d.id, d.x, d.y, d.width, d.height, background, font, d.style & 1, bar);
}

BaseWindow* MakeSimpleButton(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    // The height word is the strip's frame count and the style word the button mode.
    return new SimpleButton(parent, d.id, d.x, d.y, d.text, d.height, d.style);
}

BaseWindow* MakeBitmapButton(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    return new BButton(parent, d.id, d.text, d.style, d.x, d.y, d.width, d.height, 1);
}

BaseWindow* MakeProgressBar(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    return new ProgressBar(parent, d.id, d.x, d.y, d.width, d.height, 0.0, d.colour, d.colour2);
}

const intptr_t* Block(const WidgetDefinition& d)
{
    return reinterpret_cast<const intptr_t*>(d.parameter);
}

const char* BlockText(const intptr_t* block, int32_t word, const char* fallback)
{
    const char* text = block ? reinterpret_cast<const char*>(block[word]) : nullptr;
    return text ? text : fallback;
}

int32_t BlockNumber(const intptr_t* block, int32_t word, int32_t fallback)
{
    return block ? static_cast<int32_t>(std::clamp<intptr_t>(block[word], 0, 4096)) : fallback;
}

// The scroll bars of a list or combo box: the block's words 5-16, else the red set.
ListBoxScrollBars ScrollBarsOf(const intptr_t* block)
{
    ListBoxScrollBars bars;
    bars.vTrack = BlockText(block, kBlockVTrack, "red_track_vert.bmp");
    bars.vUp = BlockText(block, kBlockVTrack + 1, "red_up_vert.bmp");
    bars.vDown = BlockText(block, kBlockVTrack + 2, "red_down_vert.bmp");
    bars.vThumb = BlockText(block, kBlockVTrack + 3, "red_thumb_vert.bmp");
    bars.hTrack = BlockText(block, kBlockHTrack, "red_track_horz.bmp");
    bars.hLeft = BlockText(block, kBlockHTrack + 1, "red_left_horz.bmp");
    bars.hRight = BlockText(block, kBlockHTrack + 2, "red_right_horz.bmp");
    bars.hThumb = BlockText(block, kBlockHTrack + 3, "red_thumb_horz.bmp");
    bars.vWidth = BlockNumber(block, kBlockVWidth, 1);
    bars.vArrow = BlockNumber(block, kBlockVArrow, 1);
    bars.hArrow = BlockNumber(block, kBlockHArrow, 1);
    bars.hHeight = BlockNumber(block, kBlockHHeight, 1);
    return bars;
}

BaseWindow* MakeComboBox(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    const intptr_t* block = Block(d);
    // A height above the drop button's is the open list's; closed, the box is the button's height.
    const int32_t button = BlockNumber(block, kBlockDropHeight, 0);
    const bool dropped = button > 0 && d.height > button;
    const int32_t closed = dropped ? button : d.height, open = dropped ? d.height : d.height * 6;
    auto* combo = new ComboBox(parent, d.id, d.style, d.x, d.y, d.width, closed, open, BlockText(block, kBlockText, nullptr),
                               font, BlockText(block, kBlockDropButton, "cbbutton.bmp"), BlockNumber(block, kBlockDropWidth, 20),
                               BlockNumber(block, kBlockBevel, 0), ScrollBarsOf(block));
    combo->SetTextColor(d.colour);
    combo->SetBackgroundColor(d.colour2);
    return combo;
}

BaseWindow* MakeEditControl(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    const intptr_t* block = Block(d);
    const int32_t spinWidth = BlockNumber(block, kBlockSpinWidth, 10), spinHeight = BlockNumber(block, kBlockSpinHeight, 10);
    auto* control = new EditControl(parent, d.id, d.x, d.y, nullptr, font, BlockText(block, kBlockSpinUp, "greencrt_up.bmp"),
                                    BlockText(block, kBlockSpinDown, "greencrt_dwn.bmp"), block ? d.width : 55,
                                    block ? d.height : 20, spinWidth, spinHeight, 0, 0);
    if (control->edit) {
        control->edit->SetTextColor(d.colour);
        control->edit->backColour = d.colour2;
    }
    return control;
}

BaseWindow* MakeListBox(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    const intptr_t* block = Block(d);
    auto* list = new listbox(parent, d.id, d.x, d.y, d.width, d.height, BlockText(block, kBlockText, nullptr), font, 0, 1, 0, 1,
                             ScrollBarsOf(block));
    list->backColour = d.colour2;
    return list;
}

// Types 11, 14 and 22: style bit 1 editable, bit 0 per-digit maxima; width is the digit count.
BaseWindow* MakeTextReadOut(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    const int32_t digits = std::clamp(d.width, 1, ReadOut::kMaxDigits);
    auto* readOut = new TextReadOut(parent, d.id, d.x, d.y, digits, (d.style >> 1) & 1, d.style & 1, font, 0);
    // The digits take the second colour; a read-out without one keeps its own bright green, so
    // that digits never draw black on the black window.
    if (d.colour2 != 0)
        readOut->textColour = d.colour2;
    if (d.maximum > d.minimum) {
        readOut->SetMaxValue(d.maximum);
        readOut->SetMinValue(d.minimum);
    }
    return readOut;
}

BaseWindow* MakeStripReadOut(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    const int32_t digits = std::clamp(d.width, 1, ReadOut::kMaxDigits);
    auto* readOut = new StripReadOut(parent, d.id, d.x, d.y, digits, std::max(1, d.height), d.style & 1, d.text, (d.style >> 1) & 1, 1);
    if (d.maximum > d.minimum) {
        readOut->SetMaxValue(d.maximum);
        readOut->SetMinValue(d.minimum);
    }
    return readOut;
}

// The renderer turns a textured square clockwise on the screen by its roll, and the toolkit
// rolls a needle by minus its drawing angle, so textured needles would turn the wrong way round
// the face (a course of 135 pointing north-east). A station's gauge hands the renderer the
// drawing angles negated, so its needles stand where the scale and the clicks put them.
class StationGauge : public RotaryGauge {
public:
    using RotaryGauge::RotaryGauge;
    void Draw(int32_t force) override
    {
        if (needleTexture.empty() || !visible) {
            RotaryGauge::Draw(force);
            return;
        }
        DrawTexturedGauge(this, needle, needleAShown, -ValueToAngle(needleA), colourA, -ValueToAngle(needleB), colourB,
                          partial ? quadrant : -1);
    }
};

// Face = text, needle = the maximum word, first value, start angle and sweep = the two colour
// words and the parameter, last value = the minimum word.
BaseWindow* MakeRotaryGauge(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    auto* gauge = new StationGauge(parent, d.id, d.text, d.x, d.y, d.width, d.height, reinterpret_cast<const char*>(d.maximum),
                                  static_cast<int32_t>(d.colour), static_cast<int32_t>(d.colour2), static_cast<int32_t>(d.parameter),
                                  d.minimum, d.style != 0);
    gauge->Enable(d.style);
    return gauge;
}

BaseWindow* MakeDialGauge(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    const char* face = d.style < 1 ? d.text : nullptr;
    const char* second = d.style < 1 ? nullptr : d.text;
    return new DialGauge(parent, d.id, face, d.x, d.y, d.width, d.height, second);
}

BaseWindow* MakeCycleButton(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    return new CycleButton(parent, d.id, d.text, d.style, d.x, d.y, d.width, d.height, 0, 1);
}

// Frame count = style word, start angle and sweep = width and height, positions = parameter.
BaseWindow* MakeDetentSwitch(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    const auto positions = static_cast<int32_t>(std::clamp<intptr_t>(d.parameter, 0, 360));
    return new DetentSwitch(parent, d.id, d.text, d.style, d.x, d.y, d.width, d.height, positions, 1);
}

// Frame count = width, orientation = height, repeat delay = style word, interval = maximum word.
BaseWindow* MakeRocker(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    const auto interval = static_cast<int32_t>(std::clamp<intptr_t>(d.maximum, 1, 60000));
    return new Rocker(parent, d.id, d.text, d.width, d.x, d.y, d.height, d.style, interval);
}

// Frame count = height.
BaseWindow* MakeCoveredButton(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    return new CoveredButton(parent, d.id, d.text, d.height, d.x, d.y);
}

// The maximum word of a bitmap button may point to the tool-tip text ids of its frames (as many
// as the style word says, never more than the strip has): the tip then follows the frame shown.
// A list of no entries leaves the element's own tip.
void SetFrameToolTips(BButton& button, const WidgetDefinition& d)
{
    const auto* tips = reinterpret_cast<const int32_t*>(d.maximum);
    const int32_t count = std::min(d.style, button.GetFrameCount());
    if (!tips || count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        button.SetFrameToolTip(i, LoadSubString(tips[i]));
    if (const char* first = LoadSubString(tips[0]); first && *first)
        button.SetToolTip(first);
    button.ApplyFrameToolTip();
}

BaseWindow* MakeDropDownSelector(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    auto* selector = new DropDownSelector(parent, d.id, d.x, d.y, font, d.colour, d.style, d.height & 1, (d.height >> 1) & 1);
    selector->backColour = d.colour2;
    if (d.width > 0)
        selector->SetMaxWidth(d.width);
    // The text sizes the selector until the station fills it.
    if (d.text && *d.text) {
        selector->AddItem(d.text, 0);
        selector->SelectByIndex(selector->EntryCount() - 1);
    }
    return selector;
}

BaseWindow* MakeRotaryKnob(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    auto* knob = new RotaryKnob(parent, d.id, d.text, d.x, d.y, d.width, d.height, nullptr, static_cast<int32_t>(d.colour),
                                static_cast<int32_t>(d.colour2), static_cast<int32_t>(d.parameter), d.style != 0);
    knob->Enable(d.style);
    return knob;
}

// A hint only where it has a text: the per-submarine text of its tip id, or its own text.
BaseWindow* MakeHintArea(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    const char* tip = d.toolTip > 0 ? LoadSubString(d.toolTip) : nullptr;
    if (!tip || !*tip)
        tip = d.text;
    if (!tip || !*tip)
        return nullptr;
    auto* hint = new HintArea(parent, d.id, tip, "arrow.bmp", d.x, d.y, d.x + d.width, d.y + d.height, font, nullptr);
    hint->Enable(0);
    return hint;
}

// A pop-up menu is a root window of its own, not a child of the station: the definition keeps it
// and FreeDefinedWidgets deletes it.
std::map<void*, MenuPopUp*> g_menus;

BaseWindow* MakeMenu(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    auto* menu = new MenuPopUp(parent, d.text ? d.text : "", d.id);
    g_menus[static_cast<BaseWindow*>(menu)] = menu;
    return menu;
}

MenuPopUp* DefinedMenu(const WidgetDefinition& d)
{
    auto it = d.type == 28 ? g_menus.find(d.widget) : g_menus.end();
    return it == g_menus.end() ? nullptr : it->second;
}

WidgetMaker g_makers[kMaxElementType + 1] = {
    nullptr, &MakeStaticText, &MakeEditBox, &MakeComboBox, &MakeEditControl, &MakeSimpleButton, &MakeListBox, nullptr,
    &MakeBitmapButton, &MakeDetentSwitch, nullptr, &MakeTextReadOut, &MakeRocker, &MakeCoveredButton, &MakeTextReadOut, &MakeRotaryGauge, &MakeDialGauge,
    &MakeNavPlot, &MakeProgressBar, nullptr, nullptr, &MakeTextBox, &MakeTextReadOut, &MakeStripReadOut, &MakeCycleButton,
    &MakeDropDownSelector, nullptr, &MakeRotaryKnob, &MakeMenu, &MakeHintArea,
};
std::string g_soundFolder;
// The radio groups the factory built, with their member buttons (which point back at them).
std::map<void*, std::vector<BButton*>> g_groups;

bool IsRadioGroup(void* p)
{
    return g_groups.count(p) != 0;
}

void ForgetRadioGroup(void* p)
{
    auto it = g_groups.find(p);
    if (it == g_groups.end())
        return;
    for (BButton* button : it->second)
        button->SetGroupOf(nullptr);
    g_groups.erase(it);
}
std::unique_ptr<std::vector<OrderRegistration>> g_orders;
LoadoutStreamOpener g_loadoutOpener = nullptr;

// A station that names 15000 in a value action gets the player's loadout file opened for writing.
void HandOverLoadoutStream(_Action& action)
{
    if (action.value == 15000)
        action.data = g_loadoutOpener ? g_loadoutOpener(1) : 0;
}

// The navigation plot the factory built for a definition, or null.
NavPlot* NavPlotOf(const WidgetDefinition& d)
{
    return d.type == 17 && d.id == kNavPlotElement ? dynamic_cast<NavPlot*>(static_cast<BaseWindow*>(d.widget)) : nullptr;
}

bool BuildsNoWindow(int32_t type)
{
    return type == 10 || type == 26 || type == 28;
}

// Element types whose widget shows the hand over it: the ones a player works.
bool TakesHandPointer(int32_t type)
{
    switch (type) {
    case 2: case 3: case 4: case 5: case 8: case 9: case 11: case 12: case 13: case 14: case 15: case 16:
    case 22: case 23: case 24: case 25: case 27: return true;
    default: return false;
    }
}

bool HasFrameToolTips(int32_t type)
{
    return type == 5 || type == 8 || type == 13 || type == 24;
}

// Element types that DLLACTION_ENABLE reaches.
bool Enables(int32_t type)
{
    switch (type) {
    case 2: case 4: case 5: case 6: case 8: case 9: case 11: case 12: case 13: case 14: case 15: case 16:
    case 21: case 22: case 23: case 24: case 25: case 27: return true;
    default: return false;
    }
}

BaseWidget* DefinedWidget(const WidgetDefinition& d)
{
    // Only the types above 0 that are windows hold a widget; element types equal toolkit type codes.
    return BuildsNoWindow(d.type) ? nullptr : static_cast<BaseWidget*>(DefinedWindow(d));
}

// Member lists of types 10 and 26: ids become indices (-1 when absent) once; every other
// definition sharing the list is marked converted, so a shared list is converted only once.
void ConvertMemberList(WidgetDefinition* definitions, int32_t count, int32_t index)
{
    WidgetDefinition& d = definitions[index];
    auto* list = static_cast<int32_t*>(d.widget);
    if (!list || !d.y || d.x <= 0)
        return;
    for (int32_t i = 0; i < d.x; ++i)
        list[i] = FindWidgetDefinition(list[i], definitions, count);
    d.y = 0;
    for (int32_t j = 0; j < count; ++j)
        if (j != index && (definitions[j].type == 10 || definitions[j].type == 26) && definitions[j].widget == list)
            definitions[j].y = 0;
}

// A type-10 element: its member buttons in list order, the first selected; the group takes the
// place of the list in the definition (the station keeps its own pointer to the list).
void BuildRadioGroup(WidgetDefinition* definitions, int32_t count, int32_t index)
{
    WidgetDefinition& d = definitions[index];
    const auto* list = static_cast<const int32_t*>(d.widget);
    if (!list || d.y || d.x <= 0)
        return;
    auto* group = new RadioGroup(d.x, 0);
    for (int32_t i = 0; i < d.x; ++i) {
        const int32_t m = list[i];
        if (m < 0 || m >= count)
            continue;
        if (auto* button = dynamic_cast<BButton*>(DefinedWindow(definitions[m])); button && group->Add(button)) {
            button->SetGroupOf(group);
            g_groups[group].push_back(button);
        }
    }
    g_groups.emplace(group, std::vector<BButton*>{});
    if (group->Count() > 0)
        group->SelectIndex(0);
    d.widget = group;
}

void SetClickSoundFromName(BaseWidget* widget, const char* name, bool fromStationArchive)
{
    if (!name || !*name)
        return;
    const std::string path = fromStationArchive ? g_soundFolder + "/sfx.agg+" + name : std::string(name);
    widget->SetClickSound(path.c_str(), 1);
}

} // namespace

void SetWidgetMaker(int32_t type, WidgetMaker maker)
{
    if (type >= 0 && type <= kMaxElementType)
        g_makers[type] = maker;
}

WidgetMaker GetWidgetMaker(int32_t type)
{
    return type >= 0 && type <= kMaxElementType ? g_makers[type] : nullptr;
}

void SetFactorySoundFolder(const char* folder)
{
    g_soundFolder = folder ? folder : "";
}

void CreateWidgetsFromDefinitions(BaseWindow* parent, WidgetDefinition* definitions, int32_t count, Font* font)
{
    for (int32_t i = 0; definitions && i < count; ++i) {
        WidgetDefinition& d = definitions[i];
        if (d.type == 10 || d.type == 26) {
            ConvertMemberList(definitions, count, i);
            continue;
        }
        // Of the custom elements only the navigation plot is built; the station draws the others.
        const WidgetMaker maker = d.type == 17 && d.id != kNavPlotElement ? nullptr : GetWidgetMaker(d.type);
        BaseWindow* window = maker ? maker(parent, d, font) : nullptr;
        d.widget = window;
        if (!window || BuildsNoWindow(d.type) || d.type == 17)
            continue;
        auto* widget = static_cast<BaseWidget*>(window);
        if (TakesHandPointer(d.type))
            widget->SetCursorBitmap("hand.bmp");
        if (d.toolTip != 0 && d.toolTip != -1)
            if (const char* tip = LoadSubString(d.toolTip))
                widget->SetToolTip(tip);
        if (auto* button = HasFrameToolTips(d.type) ? dynamic_cast<BButton*>(widget) : nullptr)
            SetFrameToolTips(*button, d);
        SetClickSoundFromName(widget, d.clickSound, true);
    }
    // Radio groups once their members exist (a group may come before its buttons in the array).
    for (int32_t i = 0; definitions && i < count; ++i)
        if (definitions[i].type == 10)
            BuildRadioGroup(definitions, count, i);
}

int32_t FindWidgetDefinition(int32_t id, const WidgetDefinition* definitions, int32_t count)
{
    for (int32_t i = 0; definitions && i < count; ++i)
        if (definitions[i].id == id)
            return i;
    return -1;
}

BaseWindow* DefinedWindow(const WidgetDefinition& definition)
{
    return BuildsNoWindow(definition.type) ? nullptr : static_cast<BaseWindow*>(definition.widget);
}

bool DefinedWidgetBuilt(const WidgetDefinition& definition)
{
    return DefinedWindow(definition) || (definition.type == 10 && IsRadioGroup(definition.widget)) || DefinedMenu(definition);
}

bool DefinedPanelBuilt(const WidgetDefinition& panel, const WidgetDefinition* definitions, int32_t count)
{
    const auto* list = static_cast<const int32_t*>(panel.widget);
    if (panel.type != 26 || !list || panel.y || !definitions)
        return false;
    for (int32_t i = 0; i < panel.x; ++i)
        if (list[i] >= 0 && list[i] < count && DefinedWidgetBuilt(definitions[list[i]]))
            return true;
    return false;
}

void ConcealDefinedWidget(WidgetDefinition* definition)
{
    if (BaseWindow* w = definition ? DefinedWindow(*definition) : nullptr)
        w->Conceal();
}

void RevealDefinedWidget(WidgetDefinition* definition)
{
    if (BaseWindow* w = definition ? DefinedWindow(*definition) : nullptr)
        w->Reveal();
}

namespace {

WidgetTextListener g_textListener = nullptr;

// The text a text element shows; false for other elements.
bool ShownWidgetText(const WidgetDefinition& definition, std::string& out)
{
    if (definition.type != 1 && definition.type != 2)
        return false;
    BaseWindow* window = DefinedWindow(definition);
    if (auto* label = dynamic_cast<StaticText*>(window)) {
        out = label->GetText();
        return true;
    }
    if (auto* edit = dynamic_cast<EditBox*>(window)) {
        out = edit->GetText();
        return true;
    }
    return false;
}

bool ApplyWidgetSettingNow(WidgetDefinition* definition, const _Action* action);

} // namespace

void SetWidgetTextListener(WidgetTextListener listener) { g_textListener = listener; }

bool ApplyWidgetSetting(WidgetDefinition* definition, const _Action* action)
{
    std::string before, after;
    const bool watched = g_textListener && definition && ShownWidgetText(*definition, before);
    const bool applied = ApplyWidgetSettingNow(definition, action);
    if (watched && ShownWidgetText(*definition, after) && after != before)
        g_textListener(*definition, after.c_str());
    return applied;
}

namespace {

bool ApplyWidgetSettingNow(WidgetDefinition* definition, const _Action* action)
{
    if (!definition || !action)
        return false;
    if (definition->type == 10) {
        auto it = g_groups.find(definition->widget);
        return it != g_groups.end() && ApplyRadioGroupSetting(static_cast<RadioGroup*>(definition->widget), it->second, *action);
    }
    if (MenuPopUp* menu = DefinedMenu(*definition))
        return ApplyMenuSetting(menu, *action);
    BaseWidget* widget = DefinedWidget(*definition);
    if (!widget)
        return false;
    if (auto* plot = NavPlotOf(*definition); plot && plot->Setting(*action))
        return true;
    // Click sound, tool tip and cursor for every element type; the rest by type.
    const auto* text = reinterpret_cast<const char*>(action->pointer);
    switch (action->operation) {
    case 15: SetClickSoundFromName(widget, text, action->value == 1); return true;
    case 18:
        if (const char* tip = LoadSubString(static_cast<int32_t>(action->value)))
            widget->SetToolTip(tip);
        return true;
    case 17: widget->SetCursorBitmap(text); return true;
    default: return ApplyTypeSetting(definition->type, widget, *action);
    }
}

} // namespace

int32_t DoWidgetAction(WidgetDefinition* definition, _Action* action)
{
    if (!definition || !action)
        return 0;
    BaseWidget* widget = DefinedWidget(*definition);
    switch (action->code) {
    case DLLACTION_CONCEAL: ConcealDefinedWidget(definition); break;
    case DLLACTION_REVEAL: RevealDefinedWidget(definition); break;
    case DLLACTION_MOVEWIDGET:
        if (widget) {
            auto keep = [](int32_t v, int32_t old) { return v == -1 ? old : v; };
            widget->MoveWindow(keep(action->target, widget->x), keep(static_cast<int32_t>(action->value), widget->y),
                               keep(action->operation, widget->w), keep(action->count, widget->h));
        }
        break;
    case DLLACTION_ENABLE:
        if (widget && Enables(definition->type))
            widget->Enable(action->value != 0);
        break;
    case DLLACTION_WIDGETSETTING: ApplyWidgetSetting(definition, action); break;
    default: break;
    }
    return 1;
}

int32_t ApplyWidgetVisibility(_Action* action, WidgetDefinition* definitions, int32_t count)
{
    if (!action)
        return 0;
    const int32_t code = action->code;
    if ((code == DLLACTION_CONCEAL || code == DLLACTION_REVEAL) && action->target == -1)
        return 0;
    if (code != DLLACTION_CONCEAL && code != DLLACTION_REVEAL && code != DLLACTION_WIDGETSETTING && code != DLLACTION_MOVEWIDGET &&
        code != DLLACTION_ENABLE)
        return 0;
    const int32_t index = FindWidgetDefinition(action->target, definitions, count);
    return index < 0 ? 0 : DoWidgetAction(&definitions[index], action);
}

int32_t ApplyWidgetActionById(_Action* action, WidgetDefinition* definitions, int32_t count)
{
    if (!action || action->code != DLLACTION_WIDGETVALUE)
        return 0;
    const int32_t index = FindWidgetDefinition(action->target, definitions, count);
    return index < 0 ? 0 : WidgetValue(&definitions[index], action);
}

int32_t ApplyWidgetAction(WidgetDefinition* definition, _Action* action)
{
    return action && action->code == DLLACTION_WIDGETVALUE ? WidgetValue(definition, action) : 0;
}

int32_t WidgetValue(WidgetDefinition* definition, _Action* action)
{
    if (!definition || !action)
        return 0;
    const int32_t t = definition->type;
    if (t == 10) {
        if (g_groups.count(definition->widget))
            ReadRadioGroupValue(static_cast<RadioGroup*>(definition->widget), *action);
        return 1;
    }
    if (MenuPopUp* menu = DefinedMenu(*definition)) {
        ReadMenuValue(menu, *action);
        return 1;
    }
    if (t == 17 && definition->id == kNavPlotElement && definition->widget) {
        HandOverLoadoutStream(*action);
        if (NavPlot* plot = NavPlotOf(*definition)) {
            plot->Value(*action);
            return 1;
        }
    }
    // A host-built element without a window (the loadout station's) still answers the request.
    if (t == 17 && !definition->widget && action->value == 15000) {
        HandOverLoadoutStream(*action);
        return 1;
    }
    BaseWidget* widget = DefinedWidget(*definition);
    if (!widget)
        return 0;
    const bool read = ReadTypeValue(t, widget, *action);
    // Operation 14 writes the widget's place back.
    if (action->operation == 14 && (t == 2 || t == 3 || t == 4 || t == 5 || t == 6 || t == 18 || t == 25)) {
        definition->x = widget->x;
        definition->y = widget->y;
        definition->width = widget->w;
        definition->height = widget->h;
    }
    if (t == 25 && (action->operation == 1 || action->operation == 4 || action->operation == 9))
        HandOverLoadoutStream(*action);
    // An edit box's text answers the count of characters copied.
    if (read && t == 2 && action->operation == 1 && action->count > 0)
        return static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(action->pointer)));
    return 1;
}

void SetLoadoutStreamOpener(LoadoutStreamOpener opener)
{
    g_loadoutOpener = opener;
}

void SelectPanel(const _Action& action, WidgetDefinition* definitions, int32_t count)
{
    const int32_t index = FindWidgetDefinition(action.target, definitions, count);
    if (index < 0 || definitions[index].type != 26)
        return;
    const int32_t group = definitions[index].width;
    auto members = [definitions, count](const WidgetDefinition& panel, bool reveal) {
        const auto* list = static_cast<const int32_t*>(panel.widget);
        for (int32_t i = 0; list && i < panel.x; ++i) {
            // A list still holding ids (never built) is looked up; -1 and out-of-range entries are skipped.
            const int32_t m = panel.y ? FindWidgetDefinition(list[i], definitions, count) : list[i];
            if (m < 0 || m >= count)
                continue;
            if (reveal)
                RevealDefinedWidget(&definitions[m]);
            else
                ConcealDefinedWidget(&definitions[m]);
        }
    };
    for (int32_t i = 0; i < count; ++i)
        if (definitions[i].type == 26 && definitions[i].width == group && (i != index || action.value != 0))
            members(definitions[i], false);
    if (action.value == 0)
        members(definitions[index], true);
}

void FreeDefinedWidgets(WidgetDefinition* definitions, int32_t count)
{
    for (int32_t i = 0; definitions && i < count; ++i)
        if (MenuPopUp* menu = DefinedMenu(definitions[i])) {
            g_menus.erase(definitions[i].widget);
            menu->Hide();
            delete menu;
            definitions[i].widget = nullptr;
        }
    for (int32_t i = 0; definitions && i < count; ++i)
        if (definitions[i].type == 10 && !definitions[i].y && definitions[i].widget && IsRadioGroup(definitions[i].widget)) {
            ForgetRadioGroup(definitions[i].widget);
            delete static_cast<RadioGroup*>(definitions[i].widget);
            definitions[i].widget = nullptr;
        }
}

namespace {

GxRendererD3D8* CurrentRenderer()
{
    GxLayer3Base* gx = GetGraphicsContext();
    return gx ? dynamic_cast<GxRendererD3D8*>(gx->Renderer()) : nullptr;
}

std::string Replace(std::string& field, const char* name)
{
    std::string old = field;
    if (name)
        field = name;
    return old;
}

} // namespace

std::string SetRendererArchive(const char* name)
{
    GxRendererD3D8* r = CurrentRenderer();
    return r ? Replace(r->archiveName, name) : std::string();
}

std::string SetRendererFolder(const char* name)
{
    GxRendererD3D8* r = CurrentRenderer();
    return r ? Replace(r->folderName, name) : std::string();
}

void RegisterNamedRecord(const OrderRegistration* record)
{
    if (!record)
        return;
    if (!g_orders)
        g_orders = std::make_unique<std::vector<OrderRegistration>>();
    auto at = std::upper_bound(g_orders->begin(), g_orders->end(), record->key,
                               [](int32_t key, const OrderRegistration& r) { return key < r.key; });
    g_orders->insert(at, *record);
}

void UnregisterNamedRecord(int32_t, int32_t key)
{
    if (!g_orders)
        return;
    auto it = std::find_if(g_orders->begin(), g_orders->end(), [key](const OrderRegistration& r) { return r.key == key; });
    if (it != g_orders->end())
        g_orders->erase(it);
    if (g_orders->empty())
        g_orders.reset();
}

void ClearNamedRecords()
{
    g_orders.reset();
}

const std::vector<OrderRegistration>* NamedRecords()
{
    return g_orders.get();
}

bool RunRegisteredOrder(int32_t command)
{
    const int32_t code = command & 0xFFFF;
    int32_t key = static_cast<int32_t>((static_cast<uint32_t>(command) >> 16) & 0xFFFF);
    if (code < 8101 || code > 8109 || !g_orders)
        return false;
    if (key == 0)
        key = code;
    for (const OrderRegistration& r : *g_orders)
        if (r.key == key && r.code == code) {
            // The station may unregister orders while it runs: call through a copy.
            const OrderRegistration copy = r;
            if (copy.execute)
                copy.execute(copy.code, copy.key, copy.value, 0);
            return true;
        }
    return false;
}
