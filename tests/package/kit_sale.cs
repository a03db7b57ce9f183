// A sale of 123.45 yuan through AllinOne of allgate.dll, from C#.
// Compiles as it is for .NET Framework 4.x, where code page 936 (GBK) is
// built in, and for .NET Core / .NET 5 and later, which need the package
// System.Text.Encoding.CodePages and its provider registered before the
// first GetEncoding(936). Exit status: 0 approved, 2 anything else.
using System;
using System.Runtime.InteropServices;
using System.Text;

static class KitSale {
  // Both records cross as byte arrays of their fixed widths (110 and 172).
  [DllImport("allgate.dll", CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
  static extern int AllinOne(byte[] request, byte[] response);

  // Copies text into a blank-padded field of a record, cut at its width.
  static void Put(byte[] rec, int offset, int width, string text, Encoding gbk) {
    byte[] b = gbk.GetBytes(text);
    Array.Copy(b, 0, rec, offset, Math.Min(b.Length, width));
  }

  static int Main() {
#if NETCOREAPP
    Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);
#endif
    Encoding gbk = Encoding.GetEncoding(936);
    byte[] req = new byte[110];
    byte[] rsp = new byte[172];
    for (int i = 0; i < req.Length; i++) req[i] = (byte)' ';  // unused fields: spaces
    Put(req, 0, 8, "POS00001", gbk);        // posid
    Put(req, 8, 8, "OPER0001", gbk);        // operid
    Put(req, 16, 3, "000", gbk);            // trans: sale
    Put(req, 19, 12, "000000012345", gbk);  // amount in fen
    Put(req, 57, 3, "001", gbk);            // lrc, returned unchanged
    AllinOne(req, rsp);                     // always 0: the outcome is in rsp
    string code = gbk.GetString(rsp, 0, 2);
    string card = gbk.GetString(rsp, 6, 20).TrimEnd();  // masked by the kit
    string amount = gbk.GetString(rsp, 32, 12);
    string text = gbk.GetString(rsp, 44, 40).TrimEnd();
    string reference = gbk.GetString(rsp, 123, 12);     // keep it for a refund
    string lrc = gbk.GetString(rsp, 145, 3);
    Console.WriteLine("resp_code={0} card_no={1} amount={2} refdata={3} lrc={4}", code, card, amount, reference, lrc);
    Console.WriteLine(text);
    return code == "00" ? 0 : 2;
  }
}
