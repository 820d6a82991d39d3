#pragma once

// TMOJWAbout, the about box: the program's icon, title, version and copyright over an OK
// button. Each opening makes a new one.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TMOJWAbout : public QDialog {
public:
    explicit TMOJWAbout(QWidget* parent = nullptr);

    QFrame* Bevel = nullptr;
    QLabel* AboutImage = nullptr;
    QLabel* TitleLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QLabel* ReservedLabel = nullptr;
    QPushButton* OKButton = nullptr;

    void reject() override;
};
