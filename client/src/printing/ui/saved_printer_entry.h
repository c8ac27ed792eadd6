// How the printer settings read a stored printer entry: its address, and whether it is the default.
#pragma once

#include <QJsonObject>
#include <QString>

namespace norvale::saved_printers {

// The address a stored printer entry was saved under, whichever key holds it; empty for none.
QString savedAddress(const QJsonObject& entry);
// Whether the printer of this name and address is the stored default.
bool isDefault(const QString& name, const QString& address);

}  // namespace norvale::saved_printers
