// The news program's start: its application object and command line (with
// "name" and "keyword"), then the display programs' common run with the
// news window's frame.
#pragma once

namespace tw::zuvu {

int RunZuvuProgram(int argc, char** argv);

} // namespace tw::zuvu
