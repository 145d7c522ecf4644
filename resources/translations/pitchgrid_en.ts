<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>TForm2</name>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>
光栅线数测试步骤


1.设定纸张的大小。与实际成品尺寸一样；
2.设定输出的DPI。 必须是物理分辨率DPI。
3.设定光栅片的的LPI，即一英寸光栅片所包含的线条数目，
  这个数字是估计的，软件会以这个线数为中心，上下浮动一定范围，
  合并生成一张测试图；
4.设定线数的间隔幅度，指相邻两栏测试条的LPI差别；
5.测试条的栏数会自动生成，指一整张测试表中可放入多少测试条；
6.按“建立”钮建立测试表；
7.按“存盘”钮储存测试表，以供其他软件调用打印或印刷；
8.在打印机或印刷机上，按原始尺寸输出测试表。
9.将测试表上面叠上光栅片；
10.对齐光栅片。旋转光栅片的方向，使最右侧的条纹上下同黑，
  选择适当距离，观看图像。观看距离与实际观看距离一样。
10.左右晃动头部，从各测试条中，寻找整条同时变黑或变白的区域,
  如果是从左至右慢慢移动，或从右至左移动，就都不是。
  左右同时消失或同时出现的那一条所标的数值就是你要的LPI数值。
11.如果不能找到非常合适的数值,就将最接近的LPI作为预估的LPI，
  缩小幅度值，重新测试。直到找到合适的为止。

备注：
  a.图像宽度不同，打印设备不同，纸张不同，观看距离不同，所测试
    出数值也会不同，所以在测试时应与将来制作成品时保持一致。
  b.打印时不要缩放

  网址：https://pitchgrid.example/
  邮箱：support@pitchgrid.example
  电话：+1 202 555 0147
  2022-05-20</source>
        <translation>
Pitch test procedure


1. Set the paper size, the same as the finished print&apos;s;
2. Set the output DPI. It must be the printer&apos;s physical DPI.
3. Set the LPI of the lenticular sheet, its lenses per inch.
  This number is an estimate: the chart tests a range of LPIs
  above and below it, all on one test chart;
4. Set the step, the LPI difference between neighbouring strips;
5. The number of strips that fit on the page is counted for you;
6. Press &quot;Create&quot; to make the test chart;
7. Press &quot;Save&quot; to save it for printing from other software;
8. Print the test chart at its original size (100 %).
9. Lay the lenticular sheet on the test chart;
10. Align the sheet: turn it until the rightmost band is black
  from top to bottom. View it from the distance of the real print.
11. Move your head from side to side. Look for the strip that turns
  black or white all at once; one that darkens from one side to the
  other is not it. The label of that strip is the LPI you want.
12. If no strip fits well, take the nearest LPI as the estimate,
  make the step smaller and test again, until one fits.

Notes:
  a. Image width, printer, paper and viewing distance all change
    the result: test with the ones of the finished print.
  b. Do not scale the chart when printing.

  Web: https://pitchgrid.example/
  Mail: support@pitchgrid.example
  Phone: +1 202 555 0147
  2022-05-20</translation>
    </message>
</context>
<context>
    <name>TForm6</name>
    <message>
        <source>Pitchgrid9.0</source>
        <translation>Pitchgrid9.0</translation>
    </message>
    <message>
        <source>Pitchgrid 9.0 cn</source>
        <translation>Pitchgrid 9.0 en</translation>
    </message>
    <message>
        <source>Paper size</source>
        <translation>Paper size</translation>
    </message>
    <message>
        <source>纸张:</source>
        <translation>Paper:</translation>
    </message>
    <message>
        <source>DPI:</source>
        <translation>DPI:</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Number of strips</translation>
    </message>
    <message>
        <source>栏数:</source>
        <translation>Strips:</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>LPI step between strips</translation>
    </message>
    <message>
        <source>幅度:</source>
        <translation>Step:</translation>
    </message>
    <message>
        <source>LPI:</source>
        <translation>LPI:</translation>
    </message>
    <message>
        <source>A4</source>
        <translation>A4</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>8&apos; x 10&apos;</source>
        <translation>8&apos; x 10&apos;</translation>
    </message>
    <message>
        <source>A2</source>
        <translation>A2</translation>
    </message>
    <message>
        <source>A1</source>
        <translation>A1</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>line amount </source>
        <translation>Number of strips</translation>
    </message>
    <message>
        <source>step of lpi</source>
        <translation>LPI step between strips</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save the chart as a TIFF file</translation>
    </message>
    <message>
        <source>存盘</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>create</source>
        <translation>Create the chart</translation>
    </message>
    <message>
        <source>建立</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Paper width</translation>
    </message>
    <message>
        <source>宽</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Paper height</translation>
    </message>
    <message>
        <source>高</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>厘米</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>LPI Range</source>
        <translation>LPI range</translation>
    </message>
    <message>
        <source>可测试范围：</source>
        <translation>Testable range:</translation>
    </message>
    <message>
        <source>线数测试范围:   %1 - %2</source>
        <translation>LPI range:   %1 - %2</translation>
    </message>
</context>
<context>
    <name>app::ErrorDisplay</name>
    <message>
        <source>Pitchgrid</source>
        <translation>Pitchgrid</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation>File: %1</translation>
    </message>
</context>
</TS>
