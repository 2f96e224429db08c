#pragma once

// Message boxes: owner window, text, caption, MB_ flags, answer. Texts are
// UTF-8. Which backend draws the box (Qt window, terminal, a test's recorder)
// is chosen by the framework; the call waits for the answer.

class CWnd;

inline constexpr unsigned MB_OK = 0x00000000;
inline constexpr unsigned MB_OKCANCEL = 0x00000001;
inline constexpr unsigned MB_ICONERROR = 0x00000010;
inline constexpr unsigned MB_ICONQUESTION = 0x00000020;
inline constexpr unsigned MB_ICONWARNING = 0x00000030;
inline constexpr unsigned MB_ICONINFORMATION = 0x00000040;
inline constexpr unsigned MB_ICONMASK = 0x000000F0;
inline constexpr unsigned MB_TYPEMASK = 0x0000000F;
inline constexpr unsigned MB_DEFBUTTON2 = 0x00000100;
inline constexpr unsigned MB_TASKMODAL = 0x00002000;
inline constexpr unsigned MB_TOPMOST = 0x00040000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Whoever draws message boxes. One is installed per process (by the backend in
// use, or by a test).
class MessageBoxSink {
public:
  virtual ~MessageBoxSink() = default;
  virtual int Show(CWnd* owner, const char* text, const char* caption, unsigned type) = 0;
};

// Installs a sink (nullptr: the default, which answers IDOK for an OK box and
// IDCANCEL otherwise without showing anything); returns the previous one.
MessageBoxSink* InstallMessageBoxSink(MessageBoxSink* sink) noexcept;

int MessageBoxA(CWnd* owner, const char* text, const char* caption, unsigned type);
