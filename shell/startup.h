#pragma once
// Program start: title, data module, first window, message loop.

class Application;

int runProgram(Application &app);
