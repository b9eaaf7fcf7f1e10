#pragma once
// Qt's model tester on a list model under test: from then on every change the
// model announces is checked as it happens (begin/end*Rows bookkeeping that does
// not match the rows, indexes, parents and data that do not hold together), and a
// breach fails the running test. The tester lives as long as the model.
#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace velto::test {

inline void failOnModelTesterBreach()
{
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg && context.category && QByteArray(context.category) == "qt.modeltest" &&
                message.startsWith(QLatin1String("FAIL!")))
                ADD_FAILURE() << message.toStdString();
            if (previous)
                previous(type, context, message);
        });
}

inline void checkModel(QAbstractItemModel *model)
{
    ASSERT_NE(model, nullptr);
    failOnModelTesterBreach();
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning, model);
}

} // namespace velto::test
