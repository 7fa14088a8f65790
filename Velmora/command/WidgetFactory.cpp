// Widget factory and element actions.
#include "Velmora/command/WidgetFactory.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "Pravel/BaseWidget.h"
#include "Velmora/command/StationTexts.h"

namespace {

constexpr int32_t kMaxElementType = 29;
constexpr int32_t kNavPlotElement = 14002;
WidgetMaker g_makers[kMaxElementType + 1] = {};
std::string g_soundFolder;
std::unique_ptr<std::vector<OrderRegistration>> g_orders;

bool BuildsNoWindow(int32_t type)
{
    return type == 10 || type == 26 || type == 28;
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
            // The radio group object itself comes with its control class; until then the list stays.
            continue;
        }
        // Of the custom elements only the navigation plot is built; the station draws the others.
        const WidgetMaker maker = d.type == 17 && d.id != kNavPlotElement ? nullptr : GetWidgetMaker(d.type);
        BaseWindow* window = maker ? maker(parent, d, font) : nullptr;
        d.widget = window;
        if (!window || BuildsNoWindow(d.type) || d.type == 17)
            continue;
        auto* widget = static_cast<BaseWidget*>(window);
        if (d.toolTip != 0 && d.toolTip != -1)
            if (const char* tip = LoadSubString(d.toolTip))
                widget->SetToolTip(tip);
        SetClickSoundFromName(widget, d.clickSound, true);
    }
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
    case DLLACTION_WIDGETSETTING: {
        if (!widget)
            break;
        // Settings of every element type; the type-specific ones come with the control classes.
        const auto* text = reinterpret_cast<const char*>(action->pointer);
        if (action->operation == 15)
            SetClickSoundFromName(widget, text, action->value == 1);
        else if (action->operation == 18) {
            if (const char* tip = LoadSubString(static_cast<int32_t>(action->value)))
                widget->SetToolTip(tip);
        } else if (action->operation == 17)
            widget->SetCursorBitmap(text);
        break;
    }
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
    BaseWidget* widget = DefinedWidget(*definition);
    if (!widget)
        return 0;
    // Operation 14 writes the widget's place back; the value operations come with the control classes.
    const int32_t t = definition->type;
    if (action->operation == 14 && (t == 2 || t == 3 || t == 4 || t == 5 || t == 6 || t == 18 || t == 25)) {
        definition->x = widget->x;
        definition->y = widget->y;
        definition->width = widget->w;
        definition->height = widget->h;
    }
    return 1;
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

void FreeDefinedWidgets(WidgetDefinition*, int32_t)
{
    // Radio groups and pop-up menus are not built until their control classes exist.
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
