#pragma once

// A list control in a shown, active window, filled with entries, for the tests that drive it
// with the mouse and the keys as a user does.

#include "controls/mojlistbox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace moj::test {

// The window around the list: it records the keys that the list hands on.
class Form : public QWidget {
public:
    std::vector<int> keysReceived;

protected:
    void keyPressEvent(QKeyEvent* event) override { keysReceived.push_back(event->key()); }
};

// A list of entries in a shown, active window, with the focus in the list; the list shows
// `rows` whole rows.
struct ListForm {
    explicit ListForm(int count, int rows = 5) : ListForm(Names(count), rows) {}

    ListForm(const std::vector<std::string>& names, int rows)
    {
        list = new TMOJListBox(&form);
        other = new QLineEdit(&form);
        const int h = list->ItemHeight();
        list->setGeometry(0, 0, 300, rows * h + 2);
        other->setGeometry(0, rows * h + 10, 100, 24);
        form.resize(320, rows * h + 40);
        for (const std::string& name : names) {
            auto entry = std::make_unique<TMOJFile>();
            entry->FileName = name;
            entry->Path = "/tmp/" + name;
            list->Items().Add(name, entry.get());
            entries.push_back(std::move(entry));
        }
        list->OnChange = [this](TMOJListBox*, int index) { changes.push_back(index); };
        list->OnOpen = [this](TMOJListBox*, int index, bool conv) { opens.push_back({index, conv}); };
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        list->setFocus();
        EXPECT_TRUE(list->HasFocus());
    }

    static std::vector<std::string> Names(int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("f" + std::to_string(100 + i) + ".txt");
        return names;
    }

    ListForm(const ListForm&) = delete;
    ListForm& operator=(const ListForm&) = delete;
    // The list goes first, while what its handlers write into still exists.
    ~ListForm()
    {
        QObject::disconnect(list, nullptr, nullptr, nullptr);
        list->OnSmartDrawItem = nullptr;
        list->OnChange = nullptr;
        list->OnOpen = nullptr;
        list->OnFontChanged = nullptr;
        delete list;
    }

    QPoint RowPoint(int index) const
    {
        const int h = list->ItemHeight();
        return QPoint(40, (index - list->TopIndex()) * h + h / 2);
    }
    void Click(int index, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, RowPoint(index));
    }
    void DoubleClick(QPoint at, Qt::KeyboardModifiers mods = {})
    {
        // Qt 6 sends the double click alone: press, release, double click, release.
        QTest::mousePress(list->viewport(), Qt::LeftButton, mods, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, mods, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, mods, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, mods, at);
    }
    void Key(int key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(list, Qt::Key(key), mods);
    }
    void Type(char ch, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(list, ch, mods); }

    std::vector<int> Selection() const
    {
        std::vector<int> selected;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Selected(i))
                selected.push_back(i);
        return selected;
    }

    Form form;
    TMOJListBox* list = nullptr;
    QLineEdit* other = nullptr;
    std::vector<std::unique_ptr<TMOJFile>> entries;
    std::vector<int> changes;
    std::vector<std::pair<int, bool>> opens;
};

inline std::vector<int> Range(int first, int last)
{
    std::vector<int> r;
    for (int i = first; i <= last; ++i)
        r.push_back(i);
    return r;
}

} // namespace moj::test
