// Control identifiers of tillora's windows (GetDlgItem), shared with the
// tests that drive the program through window messages.
#ifndef VEK_TILLORA_WIN_CONTROL_IDS_H_
#define VEK_TILLORA_WIN_CONTROL_IDS_H_

namespace tillora::win {

inline constexpr wchar_t kMainClass[] = L"KivCard Program";
inline constexpr unsigned kRestoreMessage = 5120;  // a second start, wParam the receiver

// Main window (children of its panels; GetDlgItem on the panel, or
// FindControl below).
inline constexpr int kIdTop = 100;          // pnlTop
inline constexpr int kIdLabel2 = 101;       // label2
inline constexpr int kIdOper = 102;         // lbledtOper
inline constexpr int kIdPwd = 103;          // lbledtPwd
inline constexpr int kIdBottom = 104;       // pnlBottom
inline constexpr int kIdStatus = 105;       // mmo1
inline constexpr int kIdNumber = 106;       // lbledt1
inline constexpr int kIdLogo = 107;         // imgLogo
inline constexpr int kIdAdv = 108;          // pnlAdv
inline constexpr int kIdPage0 = 110;        // pnlMain, pnlMoreOne, pnlMoreTwo: 110..112
inline constexpr int kIdMenuButton0 = 200;  // + page * 10 + place
inline constexpr int kIdPageButton0 = 300;  // + page * 2 + which (0 "11", 1 "12")
inline constexpr int kLabelOffset = 1000;   // a labelled edit's label: its edit's id + 1000

// Entry dialogs.
inline constexpr int kIdField0 = 400;  // + field index
inline constexpr int kIdHint = 450;    // the refund dialog's hint label
inline constexpr int kIdNote0 = 460;   // + note index

}  // namespace tillora::win

#endif  // VEK_TILLORA_WIN_CONTROL_IDS_H_
