// Text from outside (an argument, a file name, a system's message) as a terminal line may show
// it: no value can break a message into lines of its own or send the terminal a control sequence.
#pragma once

#include <string>

namespace app {

// text with each control character written out: a newline as \n, a tab as \t, a carriage
// return as \r, any other (escape, DEL among them) as \xHH. Every other byte stays as it is, so
// UTF-8 text reads unchanged.
std::string Escaped(const std::string& text);

}  // namespace app
