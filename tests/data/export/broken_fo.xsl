<?xml version="1.0" encoding="UTF-8"?>
<!-- Well-formed XSLT whose result FOP refuses: a block straight under the
     root of the formatting objects. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:fo="http://www.w3.org/1999/XSL/Format">
  <xsl:template match="/">
    <fo:root>
      <fo:block>No page masters</fo:block>
    </fo:root>
  </xsl:template>
</xsl:stylesheet>
