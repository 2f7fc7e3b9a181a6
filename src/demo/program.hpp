#pragma once
// The demo's statements, numbered in the order they stand in the source; an
// error report names the statement in which the failure happened.

namespace ormit::demo {

enum class Statement : int {
    // The prompt and the ticker text.
    ClearScreen = 1,
    LocatePrompt,
    InputLine,
    ReadItem,
    QuitUpper,
    QuitLower,
    AssembleTicker,
    DefaultText,
    // The still picture.
    SetMode,
    SetColours,
    KeyLineOff,
    ClearPicture,
    CaptureBlank,
    DiscLoop,
    DiscEllipse,
    DiscOddTest,
    DiscEvenTest,
    DiscNext,
    Stand,
    FrameString,
    FramePaint,
    LocateDots,
    PrintDots,
    Arc1,
    Arc2,
    Arc3,
    Arc4,
    Arc5,
    Arc6,
    Arc7,
    Arc8,
    Arc9,
    FigurePaint,
    CaptureLogo,
    EraseLogo,
    GroundLine,
    GroundPaint,
    HillLine1,
    HillLine2,
    HillLine3,
    HillLine4,
    HillPaint,
    CaptureHill,
    // The frame loop.
    FrameLoop,
    TickerStep,
    PutBlank,
    PutHill,
    PutLogoTop,
    PutLogoLow,
    LocateTicker,
    PrintTicker,
    FrameNext,
    // The ticker step.
    TickerStart,
    TickerWindow,
    TickerEmptyTest,
    TickerExtend,
    TickerLimitTest,
    PauseLoop,
    PauseNext,
    TickerReturn,
};

} // namespace ormit::demo
