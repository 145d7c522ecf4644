// Pitchgrid: starts the application with its main window and the hidden help window.
#include "Unit2.h"
#include "error_display.h"
#include "number_text.h"
#include "unit1.h"

int main(int argc, char** argv) {
  app::TApplication application(argc, argv);
  chart::ReadDecimalSeparator();

  TForm6 form6;
  Form6 = &form6;
  form6.show();

  TForm2 form2;
  Form2 = &form2;

  return application.exec();
}
