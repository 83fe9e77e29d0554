/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The encoder's preview operations. */
#include "../../include/vantropeu.h"
#include "../base/inside_calls.h"
#include "../base/shared_field.h"
#include "dib_preview.h"

// Makes the preview object when the first window is set and reuses it for later ones; setting a
// window also turns the preview on, and EnablePreview changes only that flag.
int CVantrope::SetPreviewHwnd(VtWindow window) {
    if (m_preview == nullptr) {
        m_preview = new CDibPreview;
    }
    m_preview->AttachWindow(window);
    shared::Store(m_preview_on, 1);
    return 1;
}

void CVantrope::EnablePreview(int on) {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    shared::Store(m_preview_on, on);
}
