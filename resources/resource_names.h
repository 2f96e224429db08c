#pragma once

// Names of the resources carried inside the executable.
inline constexpr int IDR_MAINFRAME = 128; // program icon
inline constexpr int IDR_FIRMWARE1 = 129; // firmware 1 image ("[CPU]")
inline constexpr int IDR_FIRMWARE2 = 130; // firmware 2 image ("[FPGA]")
inline constexpr int IDR_AGREEMENT = 133; // terms of use, Shift-JIS
