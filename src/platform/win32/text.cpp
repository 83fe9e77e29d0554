/* UTF-16 to the ANSI code page; the code page's default character stands in
 * for what it cannot hold. */
#include <windows.h>

#include "../platform.h"

namespace platform {

int ToAnsi(const VtChar* text, char* out, int out_size) {
    if (text == nullptr || out == nullptr || out_size <= 0) {
        return 0;
    }
    return ::WideCharToMultiByte(CP_ACP, 0, text, -1, out, out_size, nullptr, nullptr);
}

}  // namespace platform
