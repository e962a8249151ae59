// Typing into the TI: characters go into a queue and are typed in turn, each
// held on the TI keyboard long enough for its scan to see it and let go
// before the next, so none is dropped and a doubled letter arrives twice.
// On a desktop the PC keyboard types through the same queue: each character
// as the key combination that gives it on the TI, a key held on the PC held
// on the TI until it is let go.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "chips/ti_keyboard.h"

// Frames a typed character's key is held (its SHIFT, FCTN or CTRL one frame
// longer, from the frame before), and frames every key is up before the
// next character.
constexpr int TYPED_HOLD_FRAMES = 3;
constexpr int TYPED_GAP_FRAMES = 3;

// The keys a desktop key gives whatever it types: ENTER, the editing keys
// and arrows as their FCTN combinations, F1-F10 as FCTN+1-FCTN+0. False for
// other keys.
bool ti_keys_of_named_key(SDLKey key, TiKeys& keys);

// The keys of a key-map code's TI key (codes below KEYMAP_FIRST_JOYSTICK);
// false for the others.
bool ti_keys_of_code(int code, TiKeys& keys);

// Queues one character's keys.
void typing_type_keys(const TiKeys& keys);

// Presses the ALPHA LOCK latch: down when it was up, up when it was down.
void typing_toggle_alpha_lock();

// Queues `text` to be typed ('\n' is ENTER); characters without a TI key
// are skipped.
void typing_type_text(const char* text);

// One poll of the running console, before its frame: releases the character
// held long enough and starts the next one due.
void typing_poll();

// Nothing typed, held or queued any more (the main menu was opened); ALPHA
// LOCK keeps its state and is held again when down.
void typing_release_all();

// As at start: nothing queued, ALPHA LOCK up, the TI keyboard on.
void typing_reset();

// The PC keyboard as the TI keyboard while the console runs (the desktop
// program): the key events go to typing_key_event first, and the first game
// controller's to typing_controller_event.
void typing_use_desktop_keyboard();

// An event of the first game controller (SDL joystick 0) is joystick 1: the
// stick or hat moves it, any button fires. True when it took the event (not
// in button mode, nor from another controller).
bool typing_controller_event(const SDL_Event& event);

// One desktop key event: true when the TI keyboard took it, false when it
// is a handheld button's (Escape and F12 open the main menu; in button mode
// every key but the toggle F11 is a button).
bool typing_key_event(const SDL_KeyboardEvent& event);

// Button mode: every key is a handheld button, as on the device.
bool typing_button_mode();
// ALPHA LOCK's latch, down or up.
bool typing_alpha_lock();
