#pragma once
// Phone numbers of the fake service (all with a bearer):
//   GET    /v1/numbers             the bearer's numbers, oldest first
//   POST   /v1/numbers             {"number_type": "070" | "050" | "010"} -> the new number (201);
//                                  422 for any other body
//   DELETE /v1/numbers/:numberId   releases one of the bearer's numbers (404 for any other)
// Tests reach the state through `service.state<FakeNumbers>()`.
#include "foundation/json.h"

#include <QString>
#include <deque>
#include <functional>

namespace velto::test {

struct FakeNumber {
    QString numberId;
    QString accountId;
    QString number;
    QString numberType;
    QString status = QStringLiteral("active");
    QString provisionedAt;

    Json toJson() const;
};

struct FakeNumbers {
    std::deque<FakeNumber> numbers;
    std::function<void(Json &)> editList; // a test's edit of every list answer
    int next = 1;
};

} // namespace velto::test
