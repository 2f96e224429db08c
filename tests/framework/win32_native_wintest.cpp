/*
 * Checks the win32ui functions directly, without a CDialog, and mostly against what the Windows
 * API itself reports. One constant template goes through States into either BuildTemplate, whose
 * bytes TemplateReader walks in order, or CreateDialogWindow, whose events Recorder collects. The
 * window fixture creates a fresh window for a test and destroys it afterwards. RunModal and
 * ShowMessageBox block, so the input that ends them is posted from a callback or comes from a
 * second thread.
 */
#include "framework/win32/native_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <windows.h>

#include <commctrl.h>

namespace {

constexpr int kButton = 10;
constexpr int kEdit = 11;
constexpr int kLabel = 12;
constexpr int kIcon = 13;
constexpr int kGroup = 14;
constexpr int kBar = 15;
constexpr int kDefault = 16;

// The order counts: the template test picks states[0] and states[2] by position and compares its
// expected rows index by index.
constexpr DlgItemTemplate kItems[] = {
    {kButton, CtlKind::PushButton, {10, 80, 50, 14}, "開始", ctl::kTabStop},
    {kDefault, CtlKind::DefPushButton, {70, 80, 50, 14}, "終了", ctl::kTabStop},
    {kEdit, CtlKind::Edit, {10, 10, 100, 12}, "版", ctl::kBorder | ctl::kReadOnly | ctl::kCentre},
    {kLabel, CtlKind::StaticText, {10, 30, 100, 9}, "ファームウェア：", ctl::kRight | ctl::kCentreVertical},
    {kIcon, CtlKind::StaticIcon, {120, 10, 20, 20}, nullptr, 0},
    {kGroup, CtlKind::GroupBox, {5, 45, 150, 30}, "情報", 0},
    {kBar, CtlKind::ProgressBar, {10, 55, 140, 10}, nullptr, ctl::kSmooth},
};
// The style leaves out kVisible, so the built template must have WS_VISIBLE clear and the window
// starts hidden.
constexpr DlgTemplate kTemplate{900,
                                160,
                                100,
                                "MS UI Gothic",
                                9,
                                "試験",
                                dlgstyle::kCaption | dlgstyle::kSysMenu | dlgstyle::kModalFrame |
                                    dlgstyle::kAppWindow,
                                kItems};

// The states point into the caller's array, which must outlive them. A null text becomes ""
// because a std::string cannot be built from a null pointer.
std::vector<win32ui::ItemState> States(std::span<const DlgItemTemplate> items) {
  std::vector<win32ui::ItemState> states;
  for (const DlgItemTemplate& item : items) {
    states.push_back(win32ui::ItemState{&item, item.text != nullptr ? item.text : "", true, true});
  }
  return states;
}

// Reads an extended dialog template back.
class TemplateReader {
public:
  // Keeps a reference, so the vector must outlive the reader.
  explicit TemplateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint16_t Word() {
    std::uint16_t v = 0;
    // Copied rather than read through a cast pointer, since the position need not suit the type's
    // alignment.
    std::memcpy(&v, At(2), 2);
    return v;
  }
  std::uint32_t Dword() {
    std::uint32_t v = 0;
    std::memcpy(&v, At(4), 4);
    return v;
  }
  // Consumes the closing zero as well, so an empty string still takes one word and the next read
  // starts on the following field.
  std::wstring String() {
    std::wstring s;
    for (std::uint16_t c = Word(); c != 0; c = Word()) {
      s.push_back(static_cast<wchar_t>(c));
    }
    return s;
  }
  // A class or title: an ordinal (0xFFFF, n) or a string.
  std::wstring NameOrOrdinal(std::uint16_t& ordinal) {
    ordinal = 0;
    std::uint16_t first = 0;
    // Looks at the first word without moving on, because for a string it is already the first
    // character. The words 0xFFFF, 0x0080 give ordinal 0x80 and an empty name.
    std::memcpy(&first, bytes_.data() + pos_, 2);
    if (first == 0xFFFF) {
      Word();
      ordinal = Word();
      return {};
    }
    return String();
  }
  // Rounds up to the next multiple of 4, counted from the start of the bytes: 5 becomes (5 + 3) &
  // ~3 = 8, while 8 stays 8.
  void AlignDword() { pos_ = (pos_ + 3) & ~std::size_t{3}; }
  std::size_t Pos() const { return pos_; }

private:
  const std::uint8_t* At(std::size_t n) {
    // A template cut short ends the test with an exception instead of a read past the end.
    if (pos_ + n > bytes_.size()) {
      throw std::out_of_range("template too short");
    }
    const std::uint8_t* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_ = 0;
};

TEST(Win32TemplateTest, ExtendedTemplateCarriesTheDialogAndEveryControl) {
  std::vector<win32ui::ItemState> states = States(kItems);
  states[0].enabled = false; // as the dialog holds it now, not as the template had it
  states[2].visible = false;
  const std::vector<std::uint8_t> bytes = win32ui::BuildTemplate(kTemplate, "試験 ツール", states);
  TemplateReader in(bytes);
  EXPECT_EQ(in.Word(), 1);      // dlgVer
  EXPECT_EQ(in.Word(), 0xFFFF); // signature
  in.Dword();                   // helpID
  EXPECT_EQ(in.Dword(), static_cast<std::uint32_t>(WS_EX_APPWINDOW));
  const DWORD style = in.Dword();
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT),
            static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  // These bits must be clear: the template asks for neither a visible window nor minimize and
  // maximize boxes.
  EXPECT_EQ(style & (WS_VISIBLE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_EQ(in.Word(), std::size(kItems));
  EXPECT_EQ(in.Word(), 0); // x, y, cx, cy in dialog units as they stand
  EXPECT_EQ(in.Word(), 0);
  EXPECT_EQ(in.Word(), 160);
  EXPECT_EQ(in.Word(), 100);
  // A single zero word means no menu, and the next one the standard dialog class.
  EXPECT_EQ(in.Word(), 0); // menu
  EXPECT_EQ(in.Word(), 0); // class
  EXPECT_EQ(in.String(), L"試験 ツール");
  // Point size, weight, italic with charset, and face name follow the title because DS_SETFONT is
  // set.
  EXPECT_EQ(in.Word(), 9);
  EXPECT_EQ(in.Word(), FW_NORMAL);
  EXPECT_EQ(in.Word(), SHIFTJIS_CHARSET << 8); // italic 0, then the charset byte
  EXPECT_EQ(in.String(), L"MS UI Gothic");

  struct Expected {
    std::uint16_t classAtom; // 0: by name
    const wchar_t* className;
    DWORD styleBits; // must be set
    DWORD absent;    // must be clear
    DWORD exStyle;
    const wchar_t* title;
  };
  // The ordinals 0x80, 0x81 and 0x82 stand for the Button, Edit and Static classes, so the group
  // box is a Button too. The progress bar has no ordinal and goes by name. The first row wants
  // WS_DISABLED and the third wants WS_VISIBLE clear because of the two states changed above.
  const Expected expected[] = {
      {0x80, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_NOTIFY, BS_DEFPUSHBUTTON, 0, L"開始"},
      {0x80, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON | BS_NOTIFY, WS_DISABLED, 0, L"終了"},
      {0x81, L"", WS_CHILD | ES_READONLY | ES_CENTER, WS_VISIBLE | ES_MULTILINE, WS_EX_CLIENTEDGE, L"版"},
      {0x82, L"", WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, WS_TABSTOP, 0,
       L"ファームウェア："},
      {0x82, L"", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, L""},
      {0x80, L"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, L"情報"},
      {0, PROGRESS_CLASSW, WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0, L""},
  };
  for (std::size_t i = 0; i < std::size(kItems); ++i) {
    SCOPED_TRACE(i);
    // Every item starts on a 4-byte boundary, and the texts before it can end off one. Without
    // this step the reads below would be shifted by a word.
    in.AlignDword();
    EXPECT_EQ(in.Pos() % 4, 0u);
    in.Dword(); // helpID
    EXPECT_EQ(in.Dword(), expected[i].exStyle);
    const DWORD itemStyle = in.Dword();
    EXPECT_EQ(itemStyle & expected[i].styleBits, expected[i].styleBits);
    EXPECT_EQ(itemStyle & expected[i].absent, 0u);
    // Coordinates are signed 16-bit fields, so the word is converted before it is compared with
    // the template's number.
    EXPECT_EQ(static_cast<std::int16_t>(in.Word()), kItems[i].rect.x);
    EXPECT_EQ(static_cast<std::int16_t>(in.Word()), kItems[i].rect.y);
    EXPECT_EQ(static_cast<std::int16_t>(in.Word()), kItems[i].rect.cx);
    EXPECT_EQ(static_cast<std::int16_t>(in.Word()), kItems[i].rect.cy);
    EXPECT_EQ(static_cast<int>(in.Dword()), kItems[i].id);
    std::uint16_t atom = 0;
    EXPECT_EQ(in.NameOrOrdinal(atom), expected[i].className);
    EXPECT_EQ(atom, expected[i].classAtom);
    EXPECT_EQ(in.String(), expected[i].title);
    EXPECT_EQ(in.Word(), 0); // creation data
  }
  // Nothing may be left over after the last item, not even padding.
  EXPECT_EQ(in.Pos(), bytes.size());
}

// Records what the window reports.
struct Recorder final : win32ui::DialogEvents {
  std::vector<std::string> seen;
  // Counted apart from seen, because a wake from another thread has no fixed place among the other
  // events.
  std::atomic<int> wakes{0};
  bool done = false;
  void Clicked(int id) override { seen.push_back("click " + std::to_string(id)); }
  void EnterPressed() override { seen.push_back("enter"); }
  void EscapePressed() override { seen.push_back("escape"); }
  void CloseRequested() override { seen.push_back("close"); }
  void FocusMoved(int id) override { seen.push_back("focus " + std::to_string(id)); }
  void TextEdited(int id, std::string text) override {
    seen.push_back("edit " + std::to_string(id) + " " + text);
  }
  void Woken() override { ++wakes; }
};

class Win32WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    win32ui::InitControls();
    window = win32ui::CreateDialogWindow(kTemplate, kTemplate.caption, States(kItems), 0, events);
    ASSERT_NE(window, 0);
  }
  void TearDown() override { win32ui::DestroyDialogWindow(window); }
  HWND Hwnd() const { return reinterpret_cast<HWND>(window); }

  // The window reports to this object for as long as it lives; TearDown destroys the window before
  // the members go.
  Recorder events;
  win32ui::Window window = 0;
};

TEST_F(Win32WindowTest, ControlsSitWhereTheirDialogUnitsSayInTheTemplateFont) {
  for (const DlgItemTemplate& item : kItems) {
    if (item.kind == CtlKind::StaticIcon) {
      continue; // takes its icon's size
    }
    SCOPED_TRACE(item.id);
    HWND control = GetDlgItem(Hwnd(), item.id);
    ASSERT_NE(control, nullptr);
    // Position and size are mapped each on its own, as the dialog manager does.
    RECT want{item.rect.x, item.rect.y, item.rect.cx, item.rect.cy};
    MapDialogRect(Hwnd(), &want);
    RECT got{};
    GetWindowRect(control, &got);
    // GetWindowRect answers in screen coordinates; the two corners are turned into the dialog's
    // client coordinates to match MapDialogRect.
    MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right - got.left, want.right);
    EXPECT_EQ(got.bottom - got.top, want.bottom);
  }
  LOGFONTW font{};
  ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Hwnd(), WM_GETFONT, 0, 0)), sizeof font, &font),
            0);
  // This is the face that was asked for, which a logical font keeps even if the system draws with
  // another.
  EXPECT_STREQ(font.lfFaceName, L"MS UI Gothic");
  HDC screen = GetDC(nullptr);
  // A negative height means character height without internal leading. At 96 dots per inch, 9
  // points give 9 * 96 / 72 = 12, so -12.
  EXPECT_EQ(font.lfHeight, -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72));
  ReleaseDC(nullptr, screen);
  wchar_t name[32] = {};
  GetClassNameW(GetDlgItem(Hwnd(), kBar), name, 32);
  EXPECT_STREQ(name, PROGRESS_CLASSW);
}

TEST_F(Win32WindowTest, ChangesReachTheControlsAsUtf16) {
  const struct {
    int id;
    const char* utf8;
    const wchar_t* utf16;
  } texts[] = {
      {0, "アップデート ツール", L"アップデート ツール"},
      {kLabel, "ファームウェア２：", L"ファームウェア２："},
      {kEdit, "1.02", L"1.02"},
      {kButton, "", L""},
  };
  for (const auto& t : texts) {
    win32ui::SetText(window, t.id, t.utf8);
    wchar_t buffer[64] = {};
    GetWindowTextW(t.id == 0 ? Hwnd() : GetDlgItem(Hwnd(), t.id), buffer, 64);
    EXPECT_STREQ(buffer, t.utf16);
    EXPECT_EQ(win32ui::GetText(window, t.id), t.utf8);
  }
  // The range has to come first: a progress bar starts with 0 to 100 and would cut the position
  // 250 down to 100.
  win32ui::SetProgressRange(window, kBar, 0, 400);
  win32ui::SetProgressPos(window, kBar, 250);
  // With FALSE the message returns the upper limit of the range.
  EXPECT_EQ(SendMessageW(GetDlgItem(Hwnd(), kBar), PBM_GETRANGE, FALSE, 0), 400);
  EXPECT_EQ(win32ui::ProgressPos(window, kBar), 250);
  win32ui::Enable(window, kButton, false);
  win32ui::Show(window, kEdit, false);
  EXPECT_FALSE(win32ui::IsEnabled(window, kButton));
  EXPECT_FALSE(win32ui::IsShown(window, kEdit));
  // The template made kDefault the default button, so the look has to move to kButton; 0 then
  // takes it from both.
  win32ui::SetDefaultButton(window, kButton);
  EXPECT_EQ(win32ui::DrawnDefaultButton(window), kButton);
  win32ui::SetDefaultButton(window, 0);
  EXPECT_EQ(win32ui::DrawnDefaultButton(window), 0);
}

TEST_F(Win32WindowTest, CloseItemGreyedRemovedAndBack) {
  using win32ui::CloseItem;
  // The order includes going from Removed to Grayed and from Removed to Enabled, so the item must
  // come back in the right state as well as change in place.
  const CloseItem steps[] = {CloseItem::Grayed, CloseItem::Enabled, CloseItem::Removed,
                             CloseItem::Grayed, CloseItem::Removed, CloseItem::Enabled};
  EXPECT_EQ(win32ui::GetCloseItem(window), CloseItem::Enabled);
  for (CloseItem step : steps) {
    win32ui::SetCloseItem(window, step);
    EXPECT_EQ(win32ui::GetCloseItem(window), step) << static_cast<int>(step);
  }
}

TEST_F(Win32WindowTest, ModalLoopHandsClicksKeysCloseAndWakesOverAndFreesTheOwner) {
  Recorder ownerEvents;
  const win32ui::Window owner =
      win32ui::CreateDialogWindow(kTemplate, "owner", States(kItems), 0, ownerEvents);
  ASSERT_NE(owner, 0);
  bool ownerDisabled = false;
  std::thread other;
  // These calls only queue their input, which the modal loop handles after the callback returns.
  const auto shown = [&] {
    ownerDisabled = IsWindowEnabled(reinterpret_cast<HWND>(owner)) == FALSE;
    win32ui::Click(window, kButton);
    win32ui::PressEnter(window, kEdit);
    win32ui::PressCloseBox(window);
    // A second way to ask for closing, past the close box; it accounts for the second "close" in
    // the expected list.
    PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
    other = std::thread([this] { win32ui::Wake(window); });
  };
  // Focus reports are left out because their number and place are not part of what is tested.
  const auto acts = [&] {
    return std::count_if(events.seen.begin(), events.seen.end(),
                         [](const std::string& s) { return !s.starts_with("focus"); });
  };
  // The loop ends only when both the wake and all four acts (click, enter, two closes) have
  // arrived. The wake comes from another thread and could be first, so stopping on it alone might
  // lose the acts.
  win32ui::RunModal(window, owner, shown, [&] { return events.wakes.load() > 0 && acts() >= 4; });
  other.join();
  EXPECT_TRUE(ownerDisabled);
  EXPECT_NE(IsWindowEnabled(reinterpret_cast<HWND>(owner)), FALSE);
  // After the loop the window is hidden but still exists; TearDown destroys it.
  EXPECT_FALSE(IsWindowVisible(Hwnd()));
  std::erase_if(events.seen, [](const std::string& s) { return s.starts_with("focus"); });
  EXPECT_EQ(events.seen, (std::vector<std::string>{"click 10", "enter", "close", "close"}));
  win32ui::DestroyDialogWindow(owner);
}

// The box as another thread finds it: its text, the button drawn as the
// default one, its owner; then the press.
struct BoxSeen {
  std::wstring text;
  LRESULT defaultId = 0;
  bool hasCancel = false;
  bool ownerDisabled = false;
  bool ownedByOwner = false;
};

TEST_F(Win32WindowTest, MessageBoxShowsTheTextAsUtf16OnItsOwnerAndAnswersTheButtonPressed) {
  using win32ui::BoxStyle;
  const struct {
    BoxStyle style;
    int press;
    win32ui::BoxAnswer answer;
    LRESULT defaultId;
    bool hasCancel;
  } cases[] = {
      {{BoxStyle::Buttons::Ok, BoxStyle::Symbol::Error}, IDOK, win32ui::BoxAnswer::Ok, IDOK, false},
      {{BoxStyle::Buttons::OkCancel, BoxStyle::Symbol::Warning, true},
       IDOK,
       win32ui::BoxAnswer::Ok,
       IDCANCEL,
       true},
      {{BoxStyle::Buttons::OkCancel, BoxStyle::Symbol::Question},
       IDCANCEL,
       win32ui::BoxAnswer::Cancel,
       IDOK,
       true},
  };
  // The template does not make the window visible, so the owner is put on the screen before a box
  // opens over it.
  ShowWindow(Hwnd(), SW_SHOW);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    BoxSeen seen;
    // Started before the box, because ShowMessageBox blocks this thread until a button is pressed.
    std::thread presser([&] {
      HWND box = nullptr;
      for (int i = 0; i < 500 && box == nullptr; ++i) { // up to 10 s for the box to come up
        // #32770 is the window class of Windows dialogs, message boxes among them. The title tells
        // the box from the fixture's own window.
        box = FindWindowW(L"#32770", L"確認");
        if (box == nullptr) {
          Sleep(20);
        }
      }
      if (box == nullptr) {
        return;
      }
      wchar_t text[64] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 64); // the box's text control
      seen.text = text;
      for (int id : {IDOK, IDCANCEL}) {
        HWND button = GetDlgItem(box, id);
        // The button type is a number in the low bits, not a set of flags, so it is masked and
        // compared whole: a group box, type 7, also has the bit of BS_DEFPUSHBUTTON, 1.
        if (button != nullptr && (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
          seen.defaultId = id;
        }
      }
      seen.hasCancel = GetDlgItem(box, IDCANCEL) != nullptr;
      seen.ownerDisabled = IsWindowEnabled(Hwnd()) == FALSE;
      seen.ownedByOwner = GetWindow(box, GW_OWNER) == Hwnd();
      // Posted, not sent, so this thread does not wait for the box while it closes.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(c.press, BN_CLICKED), 0);
    });
    const win32ui::BoxAnswer answer =
        win32ui::ShowMessageBox(window, "続けますか？\n二行目", "確認", c.style);
    presser.join();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(seen.text, L"続けますか？\n二行目");
    EXPECT_EQ(seen.defaultId, c.defaultId);
    EXPECT_EQ(seen.hasCancel, c.hasCancel);
    EXPECT_TRUE(seen.ownerDisabled);
    EXPECT_TRUE(seen.ownedByOwner);
  }
}

TEST(Win32IconTest, IcoFileGivesAnIconOfTheSystemSizeAndBrokenFilesNone) {
  // The variable must name the source tree's root, under which the icon file is looked up.
  const char* source = std::getenv("TQ_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream file(std::string(source) + "/resources/rv38-update.ico", std::ios::binary);
  const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(file), {}};
  // 22 bytes are the 6-byte header and one 16-byte directory entry; more than that means image
  // data can follow.
  ASSERT_GT(ico.size(), 22u);
  for (bool big : {true, false}) {
    const win32ui::Icon icon = win32ui::IconFromIcoFile(ico, big);
    ASSERT_NE(icon, 0);
    ICONINFO info{};
    ASSERT_NE(GetIconInfo(reinterpret_cast<HICON>(icon), &info), FALSE);
    BITMAP bitmap{};
    // A monochrome icon has no colour bitmap, so the mask is measured instead. Such a mask is
    // twice as high as the icon, but its width is right, and only the width is compared.
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON));
    // GetIconInfo makes new bitmaps that the caller has to delete; freeing the icon does not cover
    // them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    win32ui::FreeIcon(icon);
  }
  // Keeps the header and the first directory entry but none of the image data they point to.
  std::vector<std::uint8_t> truncated(ico.begin(), ico.begin() + 22);
  std::vector<std::uint8_t> notIco(ico);
  // Byte 2 is the low byte of the type field, which is 1 for an icon; the rest of the file stays
  // intact, so the type alone must cause the refusal.
  notIco[2] = 2; // a cursor file
  for (const auto& bad : {std::vector<std::uint8_t>{}, truncated, notIco}) {
    EXPECT_EQ(win32ui::IconFromIcoFile(bad, true), 0);
  }
}

} // namespace
