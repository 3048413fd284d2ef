#include "platform/ui/Accelerators.h"

#include "platform/ui/FrameWnd.h"

#include <QAction>
#include <QKeySequence>
#include <QPushButton>

namespace tw {

namespace {

constexpr const char* kKeysProperty = "twAcceleratorKeys";
constexpr const char* kCommandProperty = "twAcceleratorCommand";

QKeySequence Sequence(const std::string& keys)
{
    return QKeySequence(QString::fromStdString(keys), QKeySequence::PortableText);
}

// The window's action for the sequence, made on first use; one per key so
// that binding it again replaces what it does.
QAction* ActionFor(QWidget& window, const QKeySequence& sequence)
{
    const QString name = sequence.toString(QKeySequence::PortableText);
    for (QAction* action : window.actions()) {
        if (action->property(kKeysProperty).toString() == name) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            return action;
        }
    }
    auto* action = new QAction(&window);
    action->setProperty(kKeysProperty, name);
    action->setShortcut(sequence);
    action->setShortcutContext(Qt::WindowShortcut);
    window.addAction(action);
    return action;
}

// Ribbon buttons say their whole caption in the tooltip; one with a key
// names it too, as desktop tool buttons do.
void NameKeyOnButtons(CFrameWndEx& frame, uint32_t id, const QKeySequence& sequence)
{
    if (!frame.HasRibbon()) {
        return;
    }
    for (CRibbonElement* element : frame.Ribbon().FindAllByID(id)) {
        auto* button = qobject_cast<QPushButton*>(element->Widget());
        if (button == nullptr) {
            continue;
        }
        const QString caption = button->text();
        if (!button->toolTip().isEmpty() && button->toolTip() != caption) {
            continue; // a tooltip of the program's own
        }
        button->setToolTip(caption + QStringLiteral(" (") + sequence.toString(QKeySequence::NativeText) +
                           u')');
    }
}

} // namespace

std::string MenuItemKeys(const std::string& text)
{
    const size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

namespace {

// The bound action, or null when keys is no key sequence.
QAction* Bind(QWidget& window, const std::string& keys, std::function<void()> run, const QVariant& command)
{
    const QKeySequence sequence = Sequence(keys);
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) {
        return nullptr;
    }
    QAction* action = ActionFor(window, sequence);
    action->setProperty(kCommandProperty, command);
    QObject::connect(action, &QAction::triggered, &window, [run = std::move(run)] { run(); });
    return action;
}

} // namespace

bool AddWindowShortcut(QWidget& window, const std::string& keys, std::function<void()> run)
{
    return Bind(window, keys, std::move(run), QVariant()) != nullptr;
}

bool AddAccelerator(CFrameWndEx& frame, const std::string& keys, uint32_t id)
{
    // The state is asked at the moment of the key: the update handlers
    // decide as they do for the menu and the ribbon.
    QAction* action = Bind(
        frame, keys,
        [&frame, id] {
            if (frame.QueryCommandUI(id).m_enabled) {
                frame.OnCommand(id);
            }
        },
        QVariant(id));
    if (action == nullptr) {
        return false;
    }
    NameKeyOnButtons(frame, id, action->shortcut());
    return true;
}

void AddMenuAccelerators(CFrameWndEx& frame, const CMenu& menu)
{
    for (const CMenu::sItem& item : menu.Items()) {
        if (item.popup) {
            AddMenuAccelerators(frame, *item.popup);
        } else if (item.id != 0) {
            const std::string keys = MenuItemKeys(item.text);
            if (!keys.empty()) {
                AddAccelerator(frame, keys, item.id);
            }
        }
    }
}

uint32_t FindAccelerator(const CFrameWndEx& frame, const std::string& keys)
{
    const QString name = Sequence(keys).toString(QKeySequence::PortableText);
    for (const QAction* action : frame.actions()) {
        if (action->property(kKeysProperty).toString() == name) {
            const QVariant id = action->property(kCommandProperty);
            return id.isValid() ? id.toUInt() : 0;
        }
    }
    return 0;
}

} // namespace tw
