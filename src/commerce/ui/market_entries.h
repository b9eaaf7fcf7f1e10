#pragma once
// The ways into the marketplace's own screens from the store: "내 거래" and "선물함"
// as actions of its app bar.
#include <QList>

class QToolButton;

namespace velto {

class NavigatorModel;
class VeltoAppBar;

// Adds the two actions to `bar`; each pushes its screen on `nav`. Answers the
// buttons, "내 거래" first.
QList<QToolButton *> addMarketEntries(VeltoAppBar *bar, NavigatorModel &nav);

} // namespace velto
