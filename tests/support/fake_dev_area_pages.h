#pragma once
// Development pages of the standalone fake for trying the program by hand: what no
// client does for itself (a staff role, a manager, an order, a gift, a care day with a
// product) set up from a browser. Installed by the standalone program only; the tests
// set the same state directly.
namespace velto::test {

class FakeService;

// GET /dev/areas: the accounts and the forms; POST /dev/areas/{staff,manager,order,
// gift,care-day}: the change, then the page again with what was done.
void installAreaDevPages(FakeService &service);

} // namespace velto::test
