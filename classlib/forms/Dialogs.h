// The message dialog, in the kinds the program uses.
#pragma once

#include "classlib/AnsiString.h"

#include <initializer_list>

enum class TMsgDlgType { mtInformation };
inline constexpr TMsgDlgType mtInformation = TMsgDlgType::mtInformation;

enum class TMsgDlgBtn { mbOK };
inline constexpr TMsgDlgBtn mbOK = TMsgDlgBtn::mbOK;
using TMsgDlgButtons = std::initializer_list<TMsgDlgBtn>;

inline constexpr int mrOk = 1;

// A modal dialog of the application, centred on the screen, captioned by its
// type ("情報" with the information icon). Its OK button is both the default
// and the cancel button, so Enter and Esc close it too. Returns the result
// of the button that closed it. The help context is not used.
int MessageDlg(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
