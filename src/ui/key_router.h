#pragma once
// The one place that decides who takes a key several windows compete for: Esc, Enter and the
// till's function keys. A party holds a Route for as long as it wants keys; for every key
// press the router asks the routes party by party, in the order of Party, and the first whose
// handler takes the key consumes it. Who registered first never matters (two routes of the
// same party ask the newer first: the window opened last is the one in front). A key no party
// takes goes its usual way, to the focused control and the window that holds it, so a
// dialog's own Esc and Enter stay the dialog's.
#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace KeyRouter {

// The parties, in the order they are asked.
enum class Party {
    SuccessPopup, // Esc on the popup finishes the sale, also while a message shows
    Till,         // the cashier screen's key map, for keys bound for its own controls
    Message,      // Esc on a screen of the main window closes the showing message
};

// `target` is the widget the key is bound for. A handler sees the key's shortcut check
// (QEvent::ShortcutOverride: taking it keeps the key from firing a shortcut) and then its
// press (QEvent::KeyPress); true takes the key.
using Handler = std::function<bool(QWidget *target, QKeyEvent *key)>;

// A party's place in the router, from construction to destruction (a member that starts routing
// once its owner is built is a std::optional<Route>).
class Route {
public:
    Route(Party party, Handler take);
    ~Route();
    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;
};

} // namespace KeyRouter
