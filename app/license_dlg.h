#pragma once

#include "framework/cdialog.h"
#include "framework/cwnd.h"
#include "framework/icon.h"

// The terms of use: "同意する" ends with IDOK, "同意しない" and Esc with
// IDCANCEL. The window's Close is removed, so only the buttons and Esc end it.
class CLicenseDlg : public CDialog {
public:
  CLicenseDlg();
  ~CLicenseDlg() override;

  static const CRuntimeClass classCLicenseDlg;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCLicenseDlg; }

  // The text box by the terms' own title.
  std::string AccessibleName(int id) const override;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  CEdit m_edit;
  // The tool's own, as on the main dialog: not the system's default window icon.
  HICON m_hIcon;
};
