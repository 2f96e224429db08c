/*
 * Shows the terms of use with an agree and a decline button. The constructor picks the template
 * and loads the icon; initialisation then sets the captions and puts the terms into the box that
 * data exchange ties to m_edit.
 */
#include "app/license_dlg.h"

#include "app/dialogs.h"
#include "app/own_resources.h"
#include "platform/shift_jis.h"
#include "resources/resource_names.h"
#include "resources/texts.h"

const CRuntimeClass CLicenseDlg::classCLicenseDlg{"CLicenseDlg", &CDialog::classCDialog};

CLicenseDlg::CLicenseDlg()
    : CDialog(dialogs::kLicenseDialog),
      m_hIcon(LoadIconFromBytes(IDR_MAINFRAME, IconResourceBytes(IDR_MAINFRAME))) {}

CLicenseDlg::~CLicenseDlg() = default;

void CLicenseDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_AGREEMENT_TEXT, m_edit);
}

std::string CLicenseDlg::AccessibleName(int id) const {
  // Any other control gets an empty string.
  return id == IDC_AGREEMENT_TEXT ? texts::access::kTerms : std::string();
}

BOOL CLicenseDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  SetWindowTextA(texts::kToolCaption);
  SetIcon(m_hIcon, ICON_BIG);
  SetIcon(m_hIcon, ICON_SMALL);
  SetDlgItemTextA(IDOK, texts::agreement::kAgree);
  SetDlgItemTextA(IDCANCEL, texts::agreement::kDecline);

  // Without Close only the two buttons (and Esc) answer the question.
  if (CMenu* menu = GetSystemMenu(FALSE)) {
    menu->RemoveMenu(SC_CLOSE, MF_BYCOMMAND);
  }

  const std::optional<std::string> text = LoadAgreementText();
  if (!text) {
    return FALSE;
  }
  // The terms are held as Shift_JIS and the controls take UTF-8. The hint is cleared only after
  // this succeeds; when loading fails, box and hint stay untouched.
  m_edit.SetWindowTextA(platform::ShiftJisToUtf8(*text).c_str());
  SetDlgItemTextA(IDC_AGREEMENT_HINT, "");
  return TRUE;
}
