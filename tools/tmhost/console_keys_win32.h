// The keys of the console's input records, as the line editor takes them.
#pragma once

#include "line_editor.h"

#include <windows.h>

#include <vector>

namespace tmhost {

class ConsoleKeys {
  public:
    // Key presses only, each as often as it repeats; a character beyond the first 65536 from its two
    // halves, which come as two records.
    void add(const INPUT_RECORD& record, std::vector<EditKey>* keys);

  private:
    wchar_t high_ = 0;
};

} // namespace tmhost
