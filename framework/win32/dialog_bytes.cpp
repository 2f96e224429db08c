/*
 * Builds in memory the extended dialog template that CreateDialogIndirectParamW reads: a header
 * with style, size, caption and font, then one record per control. BuildTemplate appends the
 * fields to a Writer in the order of the format, while DialogStyle and ItemStyle translate the
 * program's own style bits into Windows styles and WriteClass names the window class. The reader
 * finds fields by position alone, so a field left out, added or given another width shifts all
 * that follow.
 */
#include "framework/win32/native_dialog.h"
#include "platform/win32/utf16.h"

#include <cstring>
#include <string>

#include <windows.h>

#include <commctrl.h>

namespace win32ui {

namespace {

// Little-endian writer of the template's WORDs, DWORDs and strings.
class Writer {
public:
  void Word(std::uint16_t v) { Raw(&v, sizeof v); }
  void Dword(std::uint32_t v) { Raw(&v, sizeof v); }
  // Coordinates are signed 16-bit values: -1 is written as 0xFFFF, and a value outside -32768 to
  // 32767 would wrap.
  void Short(int v) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  void Byte(std::uint8_t v) { bytes_.push_back(v); }
  // Writes UTF-16 units and a closing zero; an empty string is just the zero word.
  void String(std::wstring_view s) {
    for (wchar_t c : s) {
      Word(static_cast<std::uint16_t>(c));
    }
    Word(0);
  }
  // Pads with zeros up to the next multiple of four, counted from the template's start: 58 bytes
  // become 60, and 60 stay 60.
  void AlignDword() {
    while (bytes_.size() % 4 != 0) {
      bytes_.push_back(0);
    }
  }
  // Moves the buffer out, so the Writer is finished after this call.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
  // Copies the value as it lies in memory, so the output has the machine's byte order.
  void Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<std::uint8_t> bytes_;
};

bool Has(const DlgItemTemplate& item, unsigned bit) {
  return (item.style & bit) != 0;
}

bool IsShellFont(const char* name) {
  // Only the first twelve characters count, so "MS Shell Dlg 2" matches as well.
  return name != nullptr && std::strncmp(name, "MS Shell Dlg", 12) == 0;
}

DWORD DialogStyle(const DlgTemplate& tpl) {
  // DS_SHELLFONT includes DS_SETFONT, so in both cases the header must carry the font fields that
  // BuildTemplate writes.
  DWORD style = WS_POPUP | (IsShellFont(tpl.fontName) ? DS_SHELLFONT : DS_SETFONT);
  const std::pair<unsigned, DWORD> bits[] = {
      {dlgstyle::kCaption, WS_CAPTION},         {dlgstyle::kSysMenu, WS_SYSMENU},
      {dlgstyle::kModalFrame, DS_MODALFRAME},   {dlgstyle::kMinimizeBox, WS_MINIMIZEBOX},
      {dlgstyle::kMaximizeBox, WS_MAXIMIZEBOX},
  };
  for (const auto& [ours, theirs] : bits) {
    if ((tpl.style & ours) != 0) {
      style |= theirs;
    }
  }
  return style;
}

DWORD TextAlign(const DlgItemTemplate& item, DWORD centre, DWORD right) {
  // Centre wins when both bits are set; with neither, 0 means left aligned.
  return Has(item, ctl::kCentre) ? centre : Has(item, ctl::kRight) ? right : 0;
}

// The window style and extended style of one control.
std::pair<DWORD, DWORD> ItemStyle(const ItemState& state) {
  const DlgItemTemplate& item = *state.item;
  DWORD style = WS_CHILD;
  DWORD exStyle = 0;
  // Visibility and enabling go into the initial style, so the control is created in its current
  // state and needs no change afterwards.
  style |= state.visible ? WS_VISIBLE : 0;
  style |= state.enabled ? 0 : WS_DISABLED;
  style |= Has(item, ctl::kTabStop) ? WS_TABSTOP : 0;
  switch (item.kind) {
  case CtlKind::PushButton:
    style |= BS_PUSHBUTTON | BS_NOTIFY; // BN_SETFOCUS tells the dialog where the focus went
    break;
  case CtlKind::DefPushButton:
    style |= BS_DEFPUSHBUTTON | BS_NOTIFY;
    break;
  case CtlKind::Edit:
    style |= TextAlign(item, ES_CENTER, ES_RIGHT);
    style |= Has(item, ctl::kMultiline) ? ES_MULTILINE | ES_AUTOVSCROLL : 0;
    style |= Has(item, ctl::kReadOnly) ? ES_READONLY : 0;
    style |= Has(item, ctl::kVScroll) ? WS_VSCROLL : 0;
    style |= Has(item, ctl::kAutoHScroll) ? ES_AUTOHSCROLL : 0;
    exStyle |= Has(item, ctl::kBorder) ? WS_EX_CLIENTEDGE : 0;
    break;
  case CtlKind::StaticText:
    // SS_NOPREFIX shows an ampersand as it is instead of underlining the letter after it.
    style |= TextAlign(item, SS_CENTER, SS_RIGHT) | SS_NOPREFIX;
    style |= Has(item, ctl::kCentreVertical) ? SS_CENTERIMAGE : 0;
    break;
  case CtlKind::StaticIcon:
    style |= SS_ICON;
    break;
  case CtlKind::GroupBox:
    style |= BS_GROUPBOX;
    break;
  case CtlKind::ProgressBar:
    style |= Has(item, ctl::kSmooth) ? PBS_SMOOTH : 0;
    break;
  }
  return {style, exStyle};
}

// The predefined classes by atom, the progress bar by name.
void WriteClass(Writer& out, CtlKind kind) {
  // A first word of 0xFFFF announces a predefined class by its atom: 0x0080 is Button, 0x0081 Edit
  // and 0x0082 Static.
  switch (kind) {
  case CtlKind::PushButton:
  case CtlKind::DefPushButton:
  case CtlKind::GroupBox:
    out.Word(0xFFFF);
    out.Word(0x0080);
    return;
  case CtlKind::Edit:
    out.Word(0xFFFF);
    out.Word(0x0081);
    return;
  case CtlKind::StaticText:
  case CtlKind::StaticIcon:
    out.Word(0xFFFF);
    out.Word(0x0082);
    return;
  case CtlKind::ProgressBar:
    out.String(PROGRESS_CLASSW);
    return;
  }
}

// Japanese dialog fonts ask for the Japanese character set, so that the
// font mapper picks a face that has the glyphs.
BYTE CharsetFor(const char* fontName) {
  return fontName != nullptr && std::strcmp(fontName, "MS UI Gothic") == 0 ? SHIFTJIS_CHARSET
                                                                           : DEFAULT_CHARSET;
}

} // namespace

std::vector<std::uint8_t> BuildTemplate(const DlgTemplate& tpl, std::string_view caption,
                                        std::span<const ItemState> items) {
  Writer out;
  out.Word(1);      // dlgVer
  out.Word(0xFFFF); // signature: extended template
  out.Dword(0);     // helpID
  out.Dword((tpl.style & dlgstyle::kAppWindow) != 0 ? WS_EX_APPWINDOW : 0);
  out.Dword(DialogStyle(tpl));
  // The system reads this many control records, so the count must match what the loop below
  // writes.
  out.Word(static_cast<std::uint16_t>(items.size()));
  out.Short(0);
  out.Short(0);
  // The size is in dialog units, which the system converts to pixels with the font given below.
  out.Short(tpl.cx);
  out.Short(tpl.cy);
  out.Word(0); // no menu
  out.Word(0); // the dialog class
  out.String(platform::Utf8ToUtf16(caption));
  out.Word(static_cast<std::uint16_t>(tpl.pointSize));
  out.Word(FW_NORMAL);
  out.Byte(FALSE); // italic
  out.Byte(CharsetFor(tpl.fontName));
  out.String(platform::Utf8ToUtf16(tpl.fontName != nullptr ? tpl.fontName : "MS Shell Dlg"));
  for (const ItemState& state : items) {
    // Each control record must start on a DWORD boundary, and the strings before it can end
    // anywhere.
    out.AlignDword();
    const auto [style, exStyle] = ItemStyle(state);
    const DlgRect& r = state.item->rect;
    out.Dword(0); // helpID
    out.Dword(exStyle);
    out.Dword(style);
    out.Short(r.x);
    out.Short(r.y);
    out.Short(r.cx);
    out.Short(r.cy);
    out.Dword(static_cast<std::uint32_t>(state.item->id));
    WriteClass(out, state.item->kind);
    // The text of an SS_ICON control would be taken as the name of an icon resource, so it stays
    // empty; the picture is set after creation.
    out.String(state.item->kind == CtlKind::StaticIcon ? std::wstring() : platform::Utf8ToUtf16(state.text));
    out.Word(0); // no creation data
  }
  return out.Take();
}

} // namespace win32ui
