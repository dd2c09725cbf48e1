// Every dialog in every built language, with the texts it shows in use: no text is cut off
// and no two controls overlap.

#include "BuiltLanguages.h"
#include "DialogScenarios.h"
#include "UIResourceIds.h"
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

std::vector<std::string> ScenarioNames()
{
    std::vector<std::string> names;
    for (const DialogScenario& scenario : DialogScenarios())
        names.push_back(scenario.name);
    return names;
}

// A control's text needs more room than it has.
std::string Clipped(const QWidget* control)
{
    // The function returns an empty string when the text fits, and otherwise a name for what is
    // cut off, which goes into the failure message. A label with empty text, or a control that is
    // neither a label nor a button, always counts as fitting.
    const QSize has = control->size();
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->text().isEmpty())
            return {};
        // A wrapping label is clipped if it needs more height at its current width than it has. It
        // is also clipped if its minimum width is wider than the control, as when one word is
        // longer than the line. A label that does not wrap is compared by its size hint in both
        // directions.
        if (label->wordWrap()) {
            if (label->heightForWidth(has.width()) > has.height() || label->minimumSizeHint().width() > has.width())
                return "wrapped text";
        } else if (label->sizeHint().width() > has.width() || label->sizeHint().height() > has.height()) {
            return "text";
        }
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        const QSize needs = button->sizeHint();
        if (needs.width() > has.width() || needs.height() > has.height())
            return "button text";
    }
    return {};
}

class DialogLayoutTest : public ::testing::TestWithParam<std::tuple<std::string, std::string>> { };

TEST_P(DialogLayoutTest, NothingClippedNothingOverlaps)
{
    // Each test case loads its language, then finds its scenario by the name in the parameter. The
    // names come from the same list, so exactly one scenario matches.
    const auto& [language, name] = GetParam();
    ScopedDialogTest test(language.c_str());
    ASSERT_TRUE(test.Loaded());
    DialogScenario scenario;
    for (DialogScenario& candidate : DialogScenarios())
        if (candidate.name == name)
            scenario = candidate;

    const bool shown = ShowScenario(scenario, [&](QDialog* window) {
        std::vector<std::pair<QString, QRect>> placed;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // The about box's link control is hidden; the window draws its text in its place.
            const bool drawnLink = control->objectName() == QString::number(ids::IDC_ABOUT_MAKER);
            if (!control->isVisible() && !drawnLink)
                continue;
            // A widget other than a label or a button that has child widgets is skipped. Its
            // children are checked one by one, and its own rectangle would overlap each of them.
            if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractButton*>(control)
                && control->findChildren<QWidget*>().isEmpty() == false)
                continue;
            const std::string clipped = Clipped(control);
            EXPECT_TRUE(clipped.empty()) << clipped << " of control " << control->objectName().toStdString()
                                         << " cut off";
            // The rectangle is mapped into window coordinates, so controls that sit in different
            // parents can still be compared.
            const QRect rect(control->mapTo(window, QPoint(0, 0)), control->size());
            EXPECT_TRUE(window->rect().contains(rect)) << control->objectName().toStdString() << " outside";
            // Each control is compared with every control placed before it, so each pair is
            // checked once.
            for (const auto& [other, otherRect] : placed)
                EXPECT_FALSE(rect.intersects(otherRect))
                    << control->objectName().toStdString() << " overlaps " << other.toStdString();
            placed.emplace_back(control->objectName(), rect);
        }
        // Requiring at least two placed controls keeps a dialog in which nothing was found from
        // passing without any check.
        EXPECT_GE(placed.size(), 2u);
    });
    EXPECT_TRUE(shown);
}

// Each case is named after its language and scenario. For example, EN with about gives EN_about.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogLayoutTest,
    ::testing::Combine(::testing::ValuesIn(BuiltLanguages()), ::testing::ValuesIn(ScenarioNames())),
    [](const auto& param) { return std::get<0>(param.param) + "_" + std::get<1>(param.param); });

} // namespace
