/*
 * Names the glyphs by their code points in the icon font and declares the ways to turn one into
 * something a screen can show. A caller picks an Icon and a colour, then takes a bare character, a
 * pixmap, a QIcon for a button or a ready label. A label made here can be given another glyph
 * later, so a screen need not replace the widget when its state changes.
 */
#pragma once
// The screens' icons: glyphs of the embedded icon font, drawn at any size and colour.

#include <QChar>
#include <QColor>
#include <QIcon>
#include <QPixmap>

class QLabel;

namespace norvale {

// Code points of the icon font.
enum class Icon : char16_t {
  // Each value is written out, so entries can be added or reordered without shifting the others.
  // The number must match the font: a wrong one draws a different glyph or none.
  CheckCircle = 0xe86c,
  Check = 0xe5ca,
  Error = 0xe000,
  Warning = 0xe002,
  Info = 0xe88e,
  Lock = 0xe897,
  CloudOff = 0xe2c1,
  CloudDone = 0xe2bf,
  Sync = 0xe627,
  Refresh = 0xe5d5,
  Visibility = 0xe8f4,
  VisibilityOff = 0xe8f5,
  Search = 0xe8b6,
  Backspace = 0xe14a,
  Close = 0xe5cd,
  Logout = 0xe9ba,
  GroupOff = 0xe747,
  Person = 0xe7fd,
  Image = 0xe3f4,
  BrokenImage = 0xe3ad,
  TableChart = 0xe265,
  TableRestaurant = 0xeac6,
  Checklist = 0xe6b1,
  Category = 0xe574,
  People = 0xe7fb,
  CreditCard = 0xe870,
  BarChart = 0xe26b,
  Apps = 0xe5c3,
  Settings = 0xe8b8,
  PointOfSale = 0xf17e,
  Schedule = 0xe8b5,
  Add = 0xe145,
  Remove = 0xe15b,
  Print = 0xe8ad,
  Construction = 0xea3c,
  ErrorOutline = 0xe001,
  PlayArrow = 0xe037,
  Stop = 0xe047,
  Business = 0xe0af,
  CallMade = 0xe0b2,
  CallReceived = 0xe0b5,
  Email = 0xe0be,
  Phone = 0xe0cd,
  Block = 0xe14b,
  Inbox = 0xe156,
  Save = 0xe161,
  Inventory = 0xe179,
  Inventory2 = 0xe1a1,
  CloudUpload = 0xe2c3,
  Upload = 0xe2c6,
  Computer = 0xe30a,
  Edit = 0xe3c9,
  DirectionsCar = 0xe531,
  Layers = 0xe53b,
  Dining = 0xe556,
  LocalShipping = 0xe558,
  Restaurant = 0xe56c,
  Fastfood = 0xe57a,
  ArrowDropDown = 0xe5c5,
  ArrowForward = 0xe5c8,
  ChevronLeft = 0xe5cb,
  ChevronRight = 0xe5cc,
  ExpandMore = 0xe5cf,
  MoreVert = 0xe5d4,
  PersonAdd = 0xe7fe,
  Star = 0xe838,
  Wallet = 0xe850,
  AssignmentReturn = 0xe860,
  Backup = 0xe864,
  Delete = 0xe872,
  Description = 0xe873,
  Event = 0xe878,
  Extension = 0xe87b,
  History = 0xe889,
  LockOpen = 0xe898,
  Receipt = 0xe8b0,
  Restore = 0xe8b3,
  ShoppingCart = 0xe8cc,
  Kitchen = 0xe8eb,
  DateRange = 0xe916,
  DeleteForever = 0xe92b,
  CalendarToday = 0xe935,
  Storefront = 0xea12,
  MenuBook = 0xea19,
  Badge = 0xea67,
  DeliveryDining = 0xea72,
  LockReset = 0xeade,
  Percent = 0xeb58,
  CalendarMonth = 0xebcc,
  Payments = 0xef63,
  Pending = 0xef64,
  ReceiptLong = 0xef6e,
  CalendarViewWeek = 0xefe8,
  Chair = 0xefed,
  Sell = 0xf05b,
  Download = 0xf090,
  PendingActions = 0xf1bb,
  TableView = 0xf1be,
  ShoppingBag = 0xf1cc,
};

// One QChar is enough because the code points above lie between 0xe000 and 0xf1cc, each a single
// UTF-16 unit.
QChar iconChar(Icon icon);
// The glyph drawn into a square of `size` logical pixels.
QPixmap iconPixmap(Icon icon, const QColor& color, int size);
// The numeric keypad asks for 24 and sets its buttons' icon size to 24 by 24 to match.
QIcon iconOf(Icon icon, const QColor& color, int size = 24);
// A label showing the glyph; `color` and `size` can be changed later with setIcon().
QLabel* iconLabel(Icon icon, const QColor& color, int size);
// Glyph, colour and size are given together, so a caller changing one of them passes the other two
// again.
void setIcon(QLabel* label, Icon icon, const QColor& color, int size);

}  // namespace norvale
