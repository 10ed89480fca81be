/*
 * Forwards a view's message registrations to the shared Controller, skipping empty name lists, and
 * has the view removed there when it is destroyed.
 */
#include "core/Base.h"

namespace hall {

void Base::RegisterMessage(IView* view, const std::vector<std::string>& names) {
    if (names.empty())
        return;
    Controller::Instance().RegisterViewCommand(view, names);
}

void Base::RemoveMessage(IView* view, const std::vector<std::string>& names) {
    if (names.empty())
        return;
    Controller::Instance().RemoveViewCommand(view, names);
}

View::~View() {
    Controller::Instance().RemoveView(this);
}

} // namespace hall
