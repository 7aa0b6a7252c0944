// The host's language flag, which chooses the driver's texts (English or Russian).
#pragma once

namespace tmhost {

// Sets the flag after the host library's reset; `say`: one line at start naming the language.
void setDriverLanguage(bool russian, bool say);

} // namespace tmhost
