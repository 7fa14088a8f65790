// The editor's own reference book: the selected platform's page over the whole editor screen, in
// place of the map and the 3D preview, and back.
#include "Velmora/editor/EditorDocument.h"

#include "Pravel/BaseWindow.h"
#include "Pravel/GridView.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/ThreeDPreview.h"
#include "Velmora/frontend/ReferenceScreen.h"
#include "Velmora/shell/ScreenTable.h"

void EditorDocument::CreateReference(BaseWindow* screen)
{
    // Its Exit and Escape are not its own to act on (no return screen): they reach the editor
    // screen as 401, which closes it.
    reference = new ReferenceScreen(screen, "Kellarn Ref Screen", 0, 0, screen->w, screen->h, 0, kScreenReference, 0, screen);
    screen->AddChild(reference);
    reference->Conceal();
    reference->reader.message = [this](int32_t text, int32_t caption, uint32_t type) { ShowMessage(text, caption, type & 0xF0); };
}

bool EditorDocument::ReferenceShown() const { return reference && !reference->IsConcealed(); }

bool EditorDocument::ShowReference(bool on)
{
    if (!reference || on == ReferenceShown())
        return false;
    if (!on) {
        reference->Conceal();
        if (m_map && m_mapUnderReference)
            m_map->Reveal();
        if (preview && m_previewUnderReference)
            preview->Reveal();
        if (m_services.coverControls)
            m_services.coverControls(false);
        BaseWindow* screen = reference->GetParent();
        SetFocusWindow(screen);
        screen->InvalidateTree();
        return true;
    }
    // A platform the database lacks opens nothing: the editor stays as it is.
    const EntityRecord* entity = nullptr;
    const auto* platform = selection && selection->GetKind() == kEditorPlatform ? static_cast<EditorPlatform*>(selection) : nullptr;
    if (platform && (!m_services.database || m_services.database->FindEntityIndex(platform->entity, &entity) < 0 || !entity))
        return false;
    m_mapUnderReference = m_map && !m_map->IsConcealed();
    m_previewUnderReference = preview && !preview->IsConcealed();
    if (m_map)
        m_map->Conceal();
    if (preview)
        preview->Conceal();
    if (m_services.coverControls)
        m_services.coverControls(true);
    // On top of the windows the screen made after it; revealed first, as revealing shows every
    // part of it, and then set to the page's view.
    BaseWindow* screen = reference->GetParent();
    screen->RemoveChild(reference);
    screen->AddChild(reference);
    reference->Reveal();
    if (entity)
        reference->ShowEntryOf(*m_services.database, *entity);
    else
        reference->ShowEntry(0, "");
    // Escape and the arrows are the page's.
    SetFocusWindow(reference);
    screen->InvalidateTree();
    return true;
}
