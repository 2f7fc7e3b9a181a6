#pragma once
// The demonstration: one endless cycle of prompt and ticker text, the still
// picture with its captured blocks, and the frame loop, until the visitor
// answers N or a failure ends it with the error report.

#include "demo/program.hpp"
#include "draw/image_block.hpp"
#include "screen/screen.hpp"

namespace ormit::demo {

class Demo {
public:
    explicit Demo(Screen& screen)
        : m_screen(screen)
    {
    }

    // Runs until the program ends; returns the exit status.
    int run();

    // The three steps of a cycle, for tests. prompt ends the program on N.
    void prompt();
    void draw_scene();
    // Returns when the demonstration starts over.
    void run_frames();

    const TextString& user_text() const { return m_user_text; }
    const TextString& ticker_text() const { return m_ticker_text; }
    const TextString& ticker_window() const { return m_ticker_window; }
    SingleReal frame() const { return m_frame; }
    int program_position() const { return m_position; }
    const ImageBlock& blank_block() const { return m_blank_block; }
    const ImageBlock& logo_block() const { return m_logo_block; }
    const ImageBlock& hill_block() const { return m_hill_block; }

private:
    // Runs one statement: the error report names it, and the machine is
    // told when it has run.
    template<class Body> void statement(Statement which, Body&& body)
    {
        m_position = static_cast<int>(which);
        body();
        m_screen.statement_done();
    }
    // True when the demonstration starts over.
    bool ticker_step();

    Screen& m_screen;
    int m_position = 0;
    TextString m_user_text;
    TextString m_ticker_text;
    TextString m_ticker_window;
    SingleReal m_disc_step = 0.0F;
    SingleReal m_frame = 0.0F;
    SingleReal m_pause_counter = 0.0F;
    ImageBlock m_blank_block;
    ImageBlock m_logo_block;
    ImageBlock m_hill_block;
};

} // namespace ormit::demo
