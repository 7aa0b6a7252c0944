// The bench host's texts in Russian, by their English text. Keep each translation's format conversions
// (%s, %u, ...) in the English text's order; the bench host's tests check that they match.
#include "lang.h"

namespace tmhost {

const UiText uiTextsRussian[] = {
    {"English", "русский"},
};
const size_t uiTextsRussianCount = sizeof uiTextsRussian / sizeof uiTextsRussian[0];

} // namespace tmhost
