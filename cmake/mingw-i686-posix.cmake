# Cross build of the command-line tool lumora2rtf.exe: the posix thread model
# gives it std::thread, and winpthreads is linked in statically like the C and
# C++ runtimes. The DLL keeps the win32 model (cmake/mingw-i686.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(LUMORA_WINDOWS_THREADS posix)
