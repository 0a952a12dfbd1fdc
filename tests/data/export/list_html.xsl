<?xml version="1.0" encoding="UTF-8"?>
<!-- A list of titles as HTML, with the doubled breaks that the export's
     clean-up removes. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:template match="/">
    <html><body><table>
      <xsl:for-each select="//*[local-name()='record']">
        <tr><td><xsl:value-of select="*[local-name()='datafield'][@tag='245']/*[local-name()='subfield'][@code='a']"/><br/><br/></td>
        <td><xsl:value-of select="*[local-name()='controlfield'][@tag='001']"/><br/></td></tr>
      </xsl:for-each>
    </table></body></html>
  </xsl:template>
</xsl:stylesheet>
