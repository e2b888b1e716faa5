/*
 * Holds the English wording of the statement list and ladder diagram compiler messages and hands
 * it out by number. The first lookup registers the whole table with the platform's string
 * resources, and every lookup then reads from there. The entries are fragments that a caller joins
 * into one message, so their leading and trailing spaces are part of the text.
 */
#include "stl/texts.h"

#include <map>
#include <mutex>

#include <plat/resources.h>

namespace stl {

// Returns the stored text as it stands: 5101 and 5187 still hold %d, %s and %d, to be filled by
// the caller in that order.
std::string CompilerText(unsigned id) {
  static std::once_flag once;
  // Threads that arrive during the first call wait here until registration has finished, so none
  // looks up a half-filled table. If registration throws, the flag stays unset and the next call
  // tries again.
  std::call_once(once, [] {
    // The ids have gaps, so a text is found by its number and not by its position.
    plat::RegisterStrings(plat::Language::English, {
        {5100, "compiling "},
        {5101, "%d Error(s) in statement list %s, %d Lines"},
        {5103, " Multiply defined step mark: "},
        {5104, " No more than 255 steps possible "},
        {5105, " Line:"},
        {5106, " Empty sentence part "},
        {5107, " Invalid time specification "},
        {5108, ", Operand: "},
        {5109, " Could not start statement list compiler "},
        {5110, " Could not create error log file for statement list compiler "},
        {5112, " Program is empty "},
        {5114, " Unknown operand "},
        {5115, " Field-bus operand not configured "},
        {5116, " ERROR while reading the field-bus configuration. "},
        {5117, " File not found "},
        {5118, " ERROR while writing the file "},
        {5121, " Double STEP statement"},
        {5124, " Too many opening brackets "},
        {5125, " Too many closing brackets "},
        {5126, " Only multi-bit operands permitted for arithmetic"},
        {5127, " Invalid operand "},
        {5128, " Invalid / missing jump target "},
        {5129, " Missing comparison operator"},
        {5130, " THEN expected"},
        {5131, " TO expected"},
        {5132, " Invalid sequence of sentence part"},
        {5133, " Sentence begins without IF or THEN part"},
        {5134, " TO between single and multi-bit operands not permitted "},
        {5136, " One-bit operand expected"},
        {5137, " Multi-bit operand expected "},
        {5139, " Comparison operator already in brackets"},
        {5140, " One-bit expression in brackets expected"},
        {5141, " Bracket expression not closed "},
        {5142, " STEP not permitted in parallel logic program"},
        {5143, " Invalid operand after TO or SHIFT"},
        {5144, " Invalid operation "},
        {5145, " No or invalid operator/operand in logic operation "},
        {5146, " IF, OTHERW or STEP expected"},
        {5147, " IF or STEP expected"},
        {5148, " Unknown STL expression"},
        {5149, " No further sentence after single executive part possible"},
        {5178, " unexpected EOF\r\n"},
        {5180, " No STEPs allowed in CFMs"},
        {5187, "%d Error(s) in ladder diagram %s, %d Lines"},
        {5189, " Could not start ladder diagram compiler "},
        {5190, " Could not create error log file for ladder diagram compiler "},
        {5192, " illegal usage of @"},
        {5193, " Line longer than 499 characters "},
    });
  });
  return plat::LoadString(id);
}

}  // namespace stl
