// Text from outside shown without its explicit direction controls. An
// override such as U+202E turns "invoice\u202Egnp.exe" into what reads as
// "invoiceexe.png", and an unclosed embedding or isolate reorders whatever is
// laid out after it. Removing the controls (rather than wrapping the text in
// an isolate) also keeps the text from reordering itself: it reads in the
// order it was written, and each paragraph still takes its direction from
// its first strong character, so right-to-left scripts show as they should.
#pragma once

#include <string>
#include <string_view>

namespace sorvane {

// `text` without the bidirectional formatting characters: the embeddings,
// overrides and their end (U+202A–U+202E), the isolates and their end
// (U+2066–U+2069), and the marks U+200E, U+200F and U+061C. Everything else,
// invalid UTF-8 included, is left as it is.
std::string withoutBidiControls(std::string_view text);

}  // namespace sorvane
