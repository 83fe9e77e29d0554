#include "dib_preview.h"

CDibPreview::CDibPreview() = default;
CDibPreview::~CDibPreview() = default;
int CDibPreview::AttachWindow(VtWindow) { return 0; }
void CDibPreview::DrawFrame(int, int, int, const unsigned char*) {}
