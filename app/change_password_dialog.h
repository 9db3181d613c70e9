#pragma once

#include <QString>

// What the change of the device password asks of its dialog: the current password, the new one
// and its confirmation, and the access level whose password changes.
class IChangePasswordDlg {
public:
    virtual ~IChangePasswordDlg() = default;
    // Runs the dialog modally: IDOK or IDCANCEL.
    virtual int DoModal() = 0;
    virtual QString CurrentPassword() const = 0;
    virtual QString NewPassword() const = 0;
    virtual QString Confirmation() const = 0;
    virtual int Level() const = 0;
    // Empties the new password and its confirmation; the current password and the level stay.
    virtual void ClearNewPassword() = 0;
};
