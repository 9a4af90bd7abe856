#include "guide/guide_commands.h"

#include "app/shell.h"
#include "guide/guide_texts.h"

namespace guide {

// The view takes the picker's colour: the colour just chosen, or the default colour for "透明".
void recolour(Shell &shell, WindowId guide)
{
    const Colour chosen = shell.get<Colour>(guide, u"颜色选择器1", Property::colour);
    shell.set(guide, u"简单超文本框1", Property::background_colour, chosen);
}

void bindCommands(Shell &shell)
{
    // Each handler loads the next window first and destroys its own window last.
    shell.bind(Command::GuideSwitch, [&shell] {
        shell.load(AngleGuideTradWindow, ShotTableWindow, false);
        shell.destroy(AngleGuideWindow);
    });
    shell.bind(Command::GuideReturn, [&shell] {
        // The table window is live while a guide is, and loading a live window only brings it to the
        // front, its owner and modality as they were: "modal" here takes no effect, on purpose. It stays
        // as the guide has always given it; dropping it would change nothing, making it matter would.
        shell.load(ShotTableWindow, std::nullopt, true);
        shell.destroy(AngleGuideWindow);
    });
    shell.bind(Command::TradGuideSwitch, [&shell] {
        shell.load(AngleGuideWindow, ShotTableWindow, false);
        shell.destroy(AngleGuideTradWindow);
    });
    shell.bind(Command::TradGuideReturn, [&shell] {
        // As above: the live table window is only brought to the front, so naming it as its own owner
        // takes no effect, on purpose.
        shell.load(ShotTableWindow, ShotTableWindow, false);
        shell.destroy(AngleGuideTradWindow);
    });
    shell.bind(Command::GuideRecolour, [&shell] { recolour(shell, AngleGuideWindow); });
    shell.bind(Command::TradGuideRecolour, [&shell] { recolour(shell, AngleGuideTradWindow); });
    shell.setControlTexts({AngleGuideText, AngleGuideTradText, GuideStyleSheet});
}

}
