#pragma once
// The errors of the resource clients, each carrying the message a screen shows: the server's
// message of a refusal, else the operation's fixed text.

#include <QString>

namespace norvale {

struct PosApiException {  // orders
  QString message;
};
struct PosShiftsException {
  QString message;
};
struct PosTablesException {
  QString message;
};
struct PosExpensesException {
  QString message;
};

}  // namespace norvale
